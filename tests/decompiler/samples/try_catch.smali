.class public Lcom/k/Guard;
.super Ljava/lang/Object;
.source "Guard.java"


# virtual methods
.method public basic()V
    .locals 1

    :try_start_0
    invoke-virtual {p0}, Lcom/k/Guard;->a()V
    :try_end_0
    .catch Ljava/io/IOException; {:try_start_0 .. :try_end_0} :catch_0

    return-void

    :catch_0
    move-exception v0

    invoke-virtual {p0}, Lcom/k/Guard;->b()V

    return-void
.end method

.method public jumpOverHandler()V
    .locals 1

    :try_start_0
    invoke-virtual {p0}, Lcom/k/Guard;->a()V
    :try_end_0
    .catch Ljava/lang/Exception; {:try_start_0 .. :try_end_0} :catch_0

    goto :goto_0

    :catch_0
    move-exception v0

    invoke-virtual {p0}, Lcom/k/Guard;->b()V

    :goto_0
    invoke-virtual {p0}, Lcom/k/Guard;->c()V

    return-void
.end method

.method public twoHandlers()V
    .locals 1

    :try_start_0
    invoke-virtual {p0}, Lcom/k/Guard;->a()V
    :try_end_0
    .catch Ljava/io/IOException; {:try_start_0 .. :try_end_0} :catch_0
    .catch Ljava/lang/Exception; {:try_start_0 .. :try_end_0} :catch_1

    return-void

    :catch_0
    move-exception v0

    invoke-virtual {p0}, Lcom/k/Guard;->b()V

    return-void

    :catch_1
    move-exception v0

    invoke-virtual {p0}, Lcom/k/Guard;->c()V

    return-void
.end method

.method public retry()V
    .locals 1

    :goto_0
    :try_start_0
    invoke-virtual {p0}, Lcom/k/Guard;->a()V
    :try_end_0
    .catch Ljava/lang/Exception; {:try_start_0 .. :try_end_0} :catch_0

    return-void

    :catch_0
    move-exception v0

    goto/16 :goto_0
.end method
