.class Lcom/kestrin/demo/MainActivity$Counter;
.super Ljava/lang/Object;
.source "MainActivity.java"


# annotations
.annotation system Ldalvik/annotation/EnclosingClass;
    value = Lcom/kestrin/demo/MainActivity;
.end annotation

.annotation system Ldalvik/annotation/InnerClass;
    accessFlags = 0x0
    name = "Counter"
.end annotation


# instance fields
.field private clicks:I

.field final synthetic this$0:Lcom/kestrin/demo/MainActivity;


# direct methods
.method constructor <init>(Lcom/kestrin/demo/MainActivity;)V
    .locals 0
    .param p1, "this$0"    # Lcom/kestrin/demo/MainActivity;

    .line 108
    iput-object p1, p0, Lcom/kestrin/demo/MainActivity$Counter;->this$0:Lcom/kestrin/demo/MainActivity;

    invoke-direct {p0}, Ljava/lang/Object;-><init>()V

    return-void
.end method


# virtual methods
.method clickTimes(I)V
    .locals 2
    .param p1, "times"    # I

    .line 112
    const/4 v0, 0x0

    .line 114
    :cond_0
    const/4 v1, 0x1

    invoke-virtual {p0, v1}, Lcom/kestrin/demo/MainActivity$Counter;->toggle(Z)V

    .line 115
    add-int/lit8 v0, v0, 0x1

    .line 116
    if-lt v0, p1, :cond_0

    .line 117
    return-void
.end method

.method get()I
    .locals 1

    .line 120
    iget v0, p0, Lcom/kestrin/demo/MainActivity$Counter;->clicks:I

    return v0
.end method

.method toggle(Z)V
    .locals 1
    .param p1, "up"    # Z

    .line 124
    if-eqz p1, :cond_0

    .line 125
    iget v0, p0, Lcom/kestrin/demo/MainActivity$Counter;->clicks:I

    add-int/lit8 v0, v0, 0x1

    iput v0, p0, Lcom/kestrin/demo/MainActivity$Counter;->clicks:I

    goto :goto_0

    .line 127
    :cond_0
    const/4 v0, 0x0

    iput v0, p0, Lcom/kestrin/demo/MainActivity$Counter;->clicks:I

    .line 129
    :goto_0
    return-void
.end method
