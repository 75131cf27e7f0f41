.class public Lcom/k/Loops;
.super Ljava/lang/Object;
.source "Loops.java"


# virtual methods
.method public testAtTop(I)V
    .locals 1

    const/4 v0, 0x0

    :goto_0
    if-ge v0, p1, :cond_0

    invoke-virtual {p0, v0}, Lcom/k/Loops;->use(I)V

    add-int/lit8 v0, v0, 0x1

    goto :goto_0

    :cond_0
    return-void
.end method

.method public forEachIndex(Ljava/util/List;)V
    .locals 2

    const/4 v0, 0x0

    :goto_0
    invoke-interface {p1}, Ljava/util/List;->size()I

    move-result v1

    if-ge v0, v1, :cond_0

    invoke-interface {p1, v0}, Ljava/util/List;->get(I)Ljava/lang/Object;

    add-int/lit8 v0, v0, 0x1

    goto :goto_0

    :cond_0
    return-void
.end method

.method public testAtBottom(I)V
    .locals 1

    const/4 v0, 0x0

    :cond_0
    invoke-virtual {p0, v0}, Lcom/k/Loops;->use(I)V

    add-int/lit8 v0, v0, 0x1

    if-lt v0, p1, :cond_0

    return-void
.end method

.method public untilString(Ljava/lang/Object;)V
    .locals 1

    :cond_0
    invoke-virtual {p0}, Lcom/k/Loops;->next()Ljava/lang/Object;

    move-result-object p1

    instance-of v0, p1, Ljava/lang/String;

    if-eqz v0, :cond_0

    return-void
.end method
