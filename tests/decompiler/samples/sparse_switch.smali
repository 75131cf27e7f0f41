.class public Lcom/k/Switch;
.super Ljava/lang/Object;
.source "Switch.java"


# virtual methods
.method public pick(I)I
    .locals 1

    sparse-switch p1, :sswitch_data_0

    const/4 v0, 0x0

    return v0

    :sswitch_0
    const/4 v0, 0x1

    return v0

    :sswitch_1
    const/4 v0, 0x2

    return v0

    :sswitch_data_0
    .sparse-switch
        0x1 -> :sswitch_0
        0x5 -> :sswitch_1
        0x9 -> :sswitch_1
    .end sparse-switch
.end method

.method public codeAfterTable(I)V
    .locals 0

    sparse-switch p1, :sswitch_data_0

    return-void

    :sswitch_0
    invoke-virtual {p0}, Lcom/k/Switch;->a()V

    :sswitch_data_0
    .sparse-switch
        0x2 -> :sswitch_0
    .end sparse-switch

    invoke-virtual {p0}, Lcom/k/Switch;->b()V

    return-void
.end method
