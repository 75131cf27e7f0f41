.class public Lcom/k/ui/Screen;
.super Landroid/app/Activity;
.source "Screen.java"


# instance fields
.field private final list:Ljava/util/List;

.field private final shown:Ljava/awt/List;

.field private helper:Lcom/k/ui/Helper;

.field private date:Ljava/util/Date;

.field private sqlDate:Ljava/sql/Date;


# virtual methods
.method public onCreate(Landroid/os/Bundle;)V
    .locals 1
    .param p1, "state"    # Landroid/os/Bundle;

    invoke-super {p0, p1}, Landroid/app/Activity;->onCreate(Landroid/os/Bundle;)V

    iget-object v0, p0, Lcom/k/ui/Screen;->helper:Lcom/k/ui/Helper;

    invoke-virtual {v0, p1}, Lcom/k/ui/Helper;->restore(Landroid/os/Bundle;)V

    return-void
.end method

.method public sdk()I
    .locals 1

    sget v0, Landroid/os/Build$VERSION;->SDK_INT:I

    return v0
.end method

.method public builder(Landroid/app/Notification$Action;)Landroid/app/Notification$Action$Builder;
    .locals 1
    .param p1, "action"    # Landroid/app/Notification$Action;

    new-instance v0, Landroid/app/Notification$Action$Builder;

    invoke-direct {v0, p1}, Landroid/app/Notification$Action$Builder;-><init>(Landroid/app/Notification$Action;)V

    return-object v0
.end method
