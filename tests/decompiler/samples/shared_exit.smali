.class public Lcom/k/Exit;
.super Ljava/lang/Object;
.source "Exit.java"


# virtual methods
.method public exit(I)V
    .locals 1

    if-eqz p1, :cond_0

    invoke-virtual {p0}, Lcom/k/Exit;->a()V

    goto :goto_1

    :goto_0
    return-void

    :cond_0
    invoke-virtual {p0}, Lcom/k/Exit;->b()V

    :goto_1
    invoke-virtual {p0}, Lcom/k/Exit;->c()Ljava/lang/Object;

    move-result-object v0

    check-cast v0, Ljava/lang/String;

    invoke-virtual {p0, v0}, Lcom/k/Exit;->use(Ljava/lang/String;)V

    goto :goto_0
.end method
