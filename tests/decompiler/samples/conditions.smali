.class public Lcom/k/Conditions;
.super Ljava/lang/Object;
.source "Conditions.java"


# virtual methods
.method public ifElse(I)V
    .locals 0

    if-eqz p1, :cond_0

    invoke-virtual {p0}, Lcom/k/Conditions;->a()V

    goto :goto_0

    :cond_0
    invoke-virtual {p0}, Lcom/k/Conditions;->b()V

    :goto_0
    invoke-virtual {p0}, Lcom/k/Conditions;->c()V

    return-void
.end method

.method public elseAfterJump(I)V
    .locals 0

    if-eqz p1, :cond_0

    invoke-virtual {p0}, Lcom/k/Conditions;->a()V

    goto :goto_1

    :goto_0
    invoke-virtual {p0}, Lcom/k/Conditions;->c()V

    goto :goto_1

    :cond_0
    invoke-virtual {p0}, Lcom/k/Conditions;->b()V

    goto :goto_0

    :goto_1
    return-void
.end method

.method public noElse(Ljava/lang/Object;)V
    .locals 1

    instance-of v0, p1, Ljava/lang/String;

    if-eqz v0, :cond_0

    invoke-virtual {p0}, Lcom/k/Conditions;->a()V

    :cond_0
    invoke-virtual {p0}, Lcom/k/Conditions;->c()V

    return-void
.end method

.method public afterDefinition()V
    .locals 1

    iget v0, p0, Lcom/k/Conditions;->count:I

    if-eqz v0, :cond_0

    invoke-virtual {p0}, Lcom/k/Conditions;->a()V

    :cond_0
    return-void
.end method

.method public bothTests(II)V
    .locals 0

    if-eqz p1, :cond_0

    if-nez p2, :cond_0

    invoke-virtual {p0}, Lcom/k/Conditions;->a()V

    :cond_0
    return-void
.end method

.method public foldedConstant(II)V
    .locals 1

    if-eqz p1, :cond_0

    const/4 v0, 0x3

    if-ne v0, p2, :cond_0

    invoke-virtual {p0}, Lcom/k/Conditions;->a()V

    :cond_0
    return-void
.end method

.method public nestedSecondTest(II)V
    .locals 1

    if-eqz p1, :cond_0

    const/4 v0, 0x0

    if-nez p2, :cond_0

    invoke-virtual {p0, v0}, Lcom/k/Conditions;->use(I)V

    :cond_0
    return-void
.end method

.method public gtzAsText(I)V
    .locals 0

    if-gtz p1, :cond_0

    invoke-virtual {p0}, Lcom/k/Conditions;->a()V

    :cond_0
    return-void
.end method
