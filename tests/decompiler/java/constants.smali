.class public Lcom/k/Flags;
.super Ljava/lang/Object;


# instance fields
.field private enabled:Z

.field private mark:C


# virtual methods
.method public reset(Landroid/view/View;)V
    .locals 2
    .param p1, "view"    # Landroid/view/View;

    const/4 v0, 0x0

    iput-boolean v0, p0, Lcom/k/Flags;->enabled:Z

    const/16 v1, 0x41

    iput-char v1, p0, Lcom/k/Flags;->mark:C

    invoke-virtual {p1, v0}, Landroid/view/View;->setEnabled(Z)V

    const/4 v0, 0x1

    invoke-virtual {p1, v0}, Landroid/view/View;->setClickable(Z)V

    const/4 v0, 0x0

    invoke-virtual {p1, v0}, Landroid/view/View;->setTag(Ljava/lang/Object;)V

    return-void
.end method

.method public isMark(C)Z
    .locals 1
    .param p1, "c"    # C

    const/16 v0, 0x2c

    if-ne p1, v0, :cond_0

    const/4 v0, 0x1

    goto :goto_0

    :cond_0
    const/4 v0, 0x0

    :goto_0
    return v0
.end method
