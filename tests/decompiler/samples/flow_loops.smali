.class public Lcom/k/FlowLoops;
.super Ljava/lang/Object;
.source "FlowLoops.java"


# virtual methods
.method public countDown(I)V
    .locals 0

    :goto_0
    if-lez p1, :cond_0

    invoke-virtual {p0, p1}, Lcom/k/FlowLoops;->use(I)V

    add-int/lit8 p1, p1, -0x1

    goto :goto_0

    :cond_0
    return-void
.end method

.method public atLeastOnce(I)V
    .locals 0

    :cond_0
    invoke-virtual {p0, p1}, Lcom/k/FlowLoops;->use(I)V

    add-int/lit8 p1, p1, -0x1

    if-gtz p1, :cond_0

    return-void
.end method

.method public skipAndStop(Ljava/util/Iterator;)V
    .locals 2

    :goto_0
    invoke-interface {p1}, Ljava/util/Iterator;->hasNext()Z

    move-result v0

    if-eqz v0, :cond_2

    invoke-interface {p1}, Ljava/util/Iterator;->next()Ljava/lang/Object;

    move-result-object v0

    if-nez v0, :cond_0

    goto :goto_0

    :cond_0
    instance-of v1, v0, Ljava/lang/String;

    if-eqz v1, :cond_1

    goto :cond_2

    :cond_1
    invoke-virtual {p0, v0}, Lcom/k/FlowLoops;->take(Ljava/lang/Object;)V

    goto :goto_0

    :cond_2
    return-void
.end method

.method public firstNegativeRow([[I)I
    .locals 4

    const/4 v0, 0x0

    :goto_0
    array-length v1, p1

    if-ge v0, v1, :cond_2

    aget-object v1, p1, v0

    const/4 v2, 0x0

    :goto_1
    array-length v3, v1

    if-ge v2, v3, :cond_1

    aget v3, v1, v2

    if-ltz v3, :cond_3

    add-int/lit8 v2, v2, 0x1

    goto :goto_1

    :cond_1
    add-int/lit8 v0, v0, 0x1

    goto :goto_0

    :cond_2
    const/4 v0, -0x1

    :cond_3
    return v0
.end method
