.class public Lcom/k/Pick;
.super Ljava/lang/Object;


# virtual methods
.method public label(I)Ljava/lang/String;
    .locals 1
    .param p1, "n"    # I

    .line 5
    if-lez p1, :cond_0

    const-string v0, "many"

    goto :goto_0

    :cond_0
    const-string v0, "none"

    .line 6
    .local v0, "text":Ljava/lang/String;
    :goto_0
    invoke-virtual {p0, v0}, Lcom/k/Pick;->show(Ljava/lang/String;)V

    .line 7
    return-object v0
.end method

.method public max(II)I
    .locals 0

    if-le p1, p2, :cond_0

    goto :goto_0

    :cond_0
    move p1, p2

    :goto_0
    return p1
.end method

.method public show(Ljava/lang/String;)V
    .locals 0

    return-void
.end method
