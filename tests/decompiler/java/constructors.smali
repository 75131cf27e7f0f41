.class public Lcom/k/Point;
.super Lcom/k/Shape;
.source "Point.java"


# instance fields
.field private final x:I

.field private final y:I


# direct methods
.method public constructor <init>()V
    .locals 1

    const/4 v0, 0x0

    invoke-direct {p0, v0, v0}, Lcom/k/Point;-><init>(II)V

    return-void
.end method

.method public constructor <init>(II)V
    .locals 1
    .param p1, "x"    # I
    .param p2, "y"    # I

    const-string v0, "point"

    invoke-direct {p0, v0}, Lcom/k/Shape;-><init>(Ljava/lang/String;)V

    iput p1, p0, Lcom/k/Point;->x:I

    iput p2, p0, Lcom/k/Point;->y:I

    return-void
.end method

.method public static at(I)Lcom/k/Point;
    .locals 2
    .param p0, "x"    # I

    new-instance v0, Lcom/k/Point;

    if-nez p0, :cond_0

    invoke-direct {v0}, Lcom/k/Point;-><init>()V

    goto :goto_0

    :cond_0
    const/4 v1, 0x1

    invoke-direct {v0, p0, v1}, Lcom/k/Point;-><init>(II)V

    :goto_0
    return-object v0
.end method
