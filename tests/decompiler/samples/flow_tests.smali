.class public Lcom/k/FlowTests;
.super Ljava/lang/Object;
.source "FlowTests.java"


# virtual methods
.method public both(II)V
    .locals 0

    if-eqz p1, :cond_0

    if-eqz p2, :cond_0

    invoke-virtual {p0}, Lcom/k/FlowTests;->a()V

    :cond_0
    return-void
.end method

.method public either(II)V
    .locals 0

    if-nez p1, :cond_0

    if-eqz p2, :cond_1

    :cond_0
    invoke-virtual {p0}, Lcom/k/FlowTests;->a()V

    :cond_1
    return-void
.end method

.method public presentAndTrue(Ljava/lang/Boolean;)V
    .locals 1

    if-eqz p1, :cond_0

    invoke-virtual {p1}, Ljava/lang/Boolean;->booleanValue()Z

    move-result v0

    if-eqz v0, :cond_0

    invoke-virtual {p0}, Lcom/k/FlowTests;->a()V

    :cond_0
    return-void
.end method
