.class public Lcom/k/G;
.super Ljava/lang/Object;

# A loop entered in two places: no structure fits, the method prints in smali order with labels and
# gotos.
.method public static irreducible(I)V
    .locals 0

    if-eqz p0, :cond_0

    :goto_0
    invoke-static {}, Lcom/k/G;->a()V

    :cond_0
    invoke-static {}, Lcom/k/G;->b()V

    add-int/lit8 p0, p0, -0x1

    if-gtz p0, :goto_0

    return-void
.end method

# An inner loop that goes on with the outer one and leaves both: a labelled continue.
.method public static nested()V
    .locals 1

    :goto_0
    invoke-static {}, Lcom/k/G;->c()Z

    move-result v0

    if-eqz v0, :cond_1

    :goto_1
    invoke-static {}, Lcom/k/G;->d()Z

    move-result v0

    if-eqz v0, :goto_0

    invoke-static {}, Lcom/k/G;->e()Z

    move-result v0

    if-nez v0, :cond_1

    goto :goto_1

    :cond_1
    return-void
.end method
