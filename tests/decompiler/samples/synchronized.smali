.class public Lcom/k/Locks;
.super Ljava/lang/Object;
.source "Locks.java"


# virtual methods
.method public javac()V
    .locals 2

    iget-object v0, p0, Lcom/k/Locks;->lock:Ljava/lang/Object;

    monitor-enter v0

    :try_start_0
    invoke-virtual {p0}, Lcom/k/Locks;->a()V

    monitor-exit v0
    :try_end_0
    .catchall {:try_start_0 .. :try_end_0} :catchall_0

    return-void

    :catchall_0
    move-exception v1

    :try_start_1
    monitor-exit v0
    :try_end_1
    .catchall {:try_start_1 .. :try_end_1} :catchall_0

    throw v1
.end method

.method public kotlin()V
    .locals 2

    monitor-enter p0

    const/4 v0, 0x0

    .local v0, "$i$a$-synchronized-Locks$kotlin$1":I
    :try_start_0
    invoke-virtual {p0}, Lcom/k/Locks;->a()V
    :try_end_0
    .catchall {:try_start_0 .. :try_end_0} :catchall_0

    .end local v0    # "$i$a$-synchronized-Locks$kotlin$1":I
    monitor-exit p0

    return-void

    :catchall_0
    move-exception v0

    monitor-exit p0

    throw v0
.end method

.method public plain()V
    .locals 0

    monitor-enter p0

    invoke-virtual {p0}, Lcom/k/Locks;->a()V

    monitor-exit p0

    return-void
.end method

.method public split(I)V
    .locals 0

    monitor-enter p0

    if-eqz p1, :cond_0

    monitor-exit p0

    return-void

    :cond_0
    invoke-virtual {p0}, Lcom/k/Locks;->a()V

    monitor-exit p0

    return-void
.end method
