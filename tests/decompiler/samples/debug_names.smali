.class public Lcom/k/Names;
.super Ljava/lang/Object;
.source "Names.java"


# virtual methods
.method public join(Ljava/lang/String;IJ)Ljava/lang/String;
    .locals 3
    .param p1, "prefix"    # Ljava/lang/String;
    .param p2    # I
    .param p3, "stamp"    # J

    .prologue
    .line 10
    new-instance v0, Ljava/lang/StringBuilder;

    invoke-direct {v0, p1}, Ljava/lang/StringBuilder;-><init>(Ljava/lang/String;)V

    .local v0, "sb":Ljava/lang/StringBuilder;
    invoke-virtual {v0, p2}, Ljava/lang/StringBuilder;->append(I)Ljava/lang/StringBuilder;

    .line 11
    invoke-virtual {v0}, Ljava/lang/StringBuilder;->toString()Ljava/lang/String;

    move-result-object v0

    .end local v0    # "sb":Ljava/lang/StringBuilder;
    .local v0, "text":Ljava/lang/String;
    if-eqz p2, :cond_0

    invoke-virtual {v0}, Ljava/lang/String;->trim()Ljava/lang/String;

    move-result-object v1

    .line 12
    .local v1, "trimmed":Ljava/lang/String;
    return-object v1

    .end local v1    # "trimmed":Ljava/lang/String;
    :cond_0
    const/4 v1, 0x0

    .local v1, "$i$a$-let-Names$join$1":I
    invoke-virtual {p0, v1}, Lcom/k/Names;->use(I)V

    .end local v0    # "text":Ljava/lang/String;
    const-string v0, "none"

    invoke-virtual {p0, v0}, Lcom/k/Names;->log(Ljava/lang/String;)V

    .restart local v0    # "text":Ljava/lang/String;
    return-object v0
.end method

.method public lookup(Ljava/lang/String;)V
    .locals 1
    .param p1, "key"    # Ljava/lang/String;

    iget-object v0, p0, Lcom/k/Names;->map:Ljava/util/Map;

    invoke-interface {v0, p1}, Ljava/util/Map;->get(Ljava/lang/Object;)Ljava/lang/Object;

    move-result-object v0

    .line 30
    .local v0, "value":Ljava/lang/Object;
    invoke-virtual {p0, v0}, Lcom/k/Names;->log(Ljava/lang/Object;)V

    return-void
.end method
