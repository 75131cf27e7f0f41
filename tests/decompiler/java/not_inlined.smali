.class public Lcom/k/Counter;
.super Ljava/lang/Object;


# instance fields
.field private count:I


# virtual methods
.method public step()I
    .locals 2

    .line 10
    iget v0, p0, Lcom/k/Counter;->count:I

    .line 11
    invoke-virtual {p0}, Lcom/k/Counter;->bump()V

    .line 12
    iget v1, p0, Lcom/k/Counter;->count:I

    sub-int/2addr v1, v0

    return v1
.end method

.method public report()V
    .locals 2

    invoke-static {}, Ljava/lang/System;->nanoTime()J

    move-result-wide v0

    invoke-virtual {p0}, Lcom/k/Counter;->bump()V

    invoke-static {v0, v1}, Lcom/k/Counter;->log(J)V

    return-void
.end method

.method public bump()V
    .locals 1

    iget v0, p0, Lcom/k/Counter;->count:I

    add-int/lit8 v0, v0, 0x1

    iput v0, p0, Lcom/k/Counter;->count:I

    return-void
.end method

.method static log(J)V
    .locals 0

    return-void
.end method
