.class public Lcom/k/Arrays;
.super Ljava/lang/Object;
.source "Arrays.java"


# virtual methods
.method public filled()[I
    .locals 1

    const/4 v0, 0x4

    new-array v0, v0, [I

    fill-array-data v0, :array_0

    return-object v0

    :array_0
    .array-data 4
        0x1
        return-void
        :cond_0
        0x4
    .end array-data
.end method

.method public sized([Ljava/lang/Object;[I)I
    .locals 3

    const/4 v0, 0x5

    new-array v1, v0, [[Ljava/lang/String;

    const/4 v2, 0x0

    aput-object v1, p1, v2

    const/4 v0, 0x7

    aput v0, p2, v2

    array-length v0, p2

    return v0
.end method
