.class public Lcom/k/Values;
.super Ljava/lang/Object;
.source "Values.java"


# static fields
.field public static NAME:Ljava/lang/String;


# instance fields
.field private count:I

.field private other:I


# virtual methods
.method public constants()V
    .locals 4

    const/16 v0, 0x9

    const/16 v1, 0xa

    const-wide v2, 0x1L

    const/4 v0, -0x1

    const-string v1, "a, b"

    move-result v0

    return-void
.end method

.method public math(II)I
    .locals 1

    add-int/2addr p1, p2

    div-int/2addr p1, p2

    add-int v0, p1, p2

    sub-int v0, v0, p1

    mul-int/lit8 v0, v0, 0x3

    or-int/2addr v0, p2

    neg-int v0, v0

    return v0
.end method

.method public wide()J
    .locals 2

    const-wide/16 v0, 0x5

    return-wide v0
.end method

.method public fields(I)V
    .locals 1

    iget v0, p0, Lcom/k/Values;->count:I

    iput v0, p0, Lcom/k/Values;->other:I

    iput p1, p0, Lcom/k/Values;->count:I

    const-string v0, "n"

    sput-object v0, Lcom/k/Values;->NAME:Ljava/lang/String;

    sget-object v0, Lcom/k/Values;->NAME:Ljava/lang/String;

    return-void
.end method

.method public cast(Ljava/lang/Object;)Ljava/lang/String;
    .locals 1

    move-object v0, p1

    check-cast v0, Ljava/lang/String;

    return-object v0
.end method
