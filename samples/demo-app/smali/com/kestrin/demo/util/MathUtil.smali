.class public final Lcom/kestrin/demo/util/MathUtil;
.super Ljava/lang/Object;
.source "MathUtil.java"


# direct methods
.method private constructor <init>()V
    .locals 0

    .prologue
    .line 9
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V

    return-void
.end method

.method public static clamp(III)I
    .locals 2
    .param p0, "value"    # I
    .param p1, "min"    # I
    .param p2, "max"    # I

    .prologue
    .line 13
    if-ge p2, p1, :cond_0

    .line 14
    new-instance v0, Ljava/lang/IllegalArgumentException;

    const-string v1, "max < min"

    invoke-direct {v0, v1}, Ljava/lang/IllegalArgumentException;-><init>(Ljava/lang/String;)V

    throw v0

    .line 17
    :cond_0
    if-ge p0, p1, :cond_1

    .line 18
    move v0, p1

    goto :goto_0

    .line 20
    :cond_1
    invoke-static {p0, p2}, Ljava/lang/Math;->min(II)I

    move-result v0

    .line 22
    :goto_0
    return v0
.end method

.method public static defaultWeights()[I
    .locals 1

    .prologue
    .line 26
    const/4 v0, 0x4

    new-array v0, v0, [I

    fill-array-data v0, :array_0

    return-object v0

    nop

    :array_0
    .array-data 4
        0x1
        0x2
        0x4
        0x8
    .end array-data
.end method

.method public static sum([I)I
    .locals 3
    .param p0, "values"    # [I

    .prologue
    .line 30
    const/4 v0, 0x0

    .line 31
    const/4 v1, 0x0

    :goto_0
    array-length v2, p0

    if-ge v1, v2, :cond_0

    .line 32
    aget v2, p0, v1

    add-int/2addr v0, v2

    .line 31
    add-int/lit8 v1, v1, 0x1

    goto :goto_0

    .line 34
    :cond_0
    return v0
.end method

.method public static toSeconds(J)I
    .locals 2
    .param p0, "millis"    # J

    .prologue
    .line 38
    const-wide/16 v0, 0x3e8L

    div-long/2addr p0, v0

    long-to-int v0, p0

    return v0
.end method
