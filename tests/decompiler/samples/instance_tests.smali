.class public Lcom/k/InstanceTests;
.super Ljava/lang/Object;
.source "InstanceTests.java"


# An instance test is the condition only when the zero test right after it tests its register;
# otherwise it stays a statement of its own and the condition reads the register.
.method public equals(Ljava/lang/Object;)Z
    .locals 3

    instance-of v0, p1, Lcom/k/InstanceTests;

    const/4 v1, 0x0

    if-eqz v0, :cond_0

    const/4 v1, 0x1

    :cond_0
    return v1
.end method

.method public folded(Ljava/lang/Object;)Z
    .locals 1

    instance-of v0, p1, Ljava/lang/String;

    if-eqz v0, :cond_0

    const/4 v0, 0x1

    return v0

    :cond_0
    const/4 v0, 0x0

    return v0
.end method

.method public otherRegister(Ljava/lang/Object;Z)V
    .locals 1

    instance-of v0, p1, Ljava/lang/String;

    if-eqz p2, :cond_0

    invoke-virtual {p0}, Lcom/k/InstanceTests;->a()V

    :cond_0
    return-void
.end method

.method public notZero(Ljava/lang/Object;)V
    .locals 1

    instance-of v0, p1, Ljava/lang/String;

    if-nez v0, :cond_0

    invoke-virtual {p0}, Lcom/k/InstanceTests;->a()V

    :cond_0
    return-void
.end method

.method public a()V
    .locals 0

    return-void
.end method
