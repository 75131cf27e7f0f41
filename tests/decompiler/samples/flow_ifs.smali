.class public Lcom/k/FlowIfs;
.super Ljava/lang/Object;
.source "FlowIfs.java"


# virtual methods
.method public ifWithoutElse(I)V
    .locals 0

    if-eqz p1, :cond_0

    invoke-virtual {p0}, Lcom/k/FlowIfs;->a()V

    :cond_0
    invoke-virtual {p0}, Lcom/k/FlowIfs;->b()V

    return-void
.end method

.method public earlyReturn(Ljava/lang/Object;)I
    .locals 1

    if-nez p1, :cond_0

    const/4 v0, -0x1

    return v0

    :cond_0
    invoke-virtual {p1}, Ljava/lang/Object;->hashCode()I

    move-result v0

    return v0
.end method

.method public sharedJoin(II)V
    .locals 0

    if-eqz p1, :cond_1

    if-eqz p2, :cond_0

    invoke-virtual {p0}, Lcom/k/FlowIfs;->a()V

    goto :cond_1

    :cond_0
    invoke-virtual {p0}, Lcom/k/FlowIfs;->b()V

    :cond_1
    invoke-virtual {p0}, Lcom/k/FlowIfs;->c()V

    return-void
.end method

.method public bothBranches(Z)I
    .locals 1

    if-eqz p1, :cond_0

    const/4 v0, 0x1

    goto :goto_0

    :cond_0
    const/4 v0, 0x2

    :goto_0
    return v0
.end method

.method public static valueBeforeTheBranch(I)I
    .locals 2

    const/4 v0, 0x0

    if-nez p0, :cond_0

    goto :goto_0

    :cond_0
    const-string v1, ""

    invoke-static {v0, v1, p0}, Lcom/k/FlowIfs;->make(ILjava/lang/String;I)I

    move-result v0

    :goto_0
    return v0
.end method
