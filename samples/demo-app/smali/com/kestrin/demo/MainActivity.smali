.class public Lcom/kestrin/demo/MainActivity;
.super Landroid/app/Activity;
.source "MainActivity.java"


# annotations
.annotation runtime Lcom/kestrin/demo/util/Tracked;
    value = "main"
.end annotation

.annotation system Ldalvik/annotation/MemberClasses;
    value = {
        Lcom/kestrin/demo/MainActivity$Counter;
    }
.end annotation


# static fields
.field public static final GREETING:Ljava/lang/String; = "\u4f60\u597d Kestrin"

.field public static final MAX:I = 0x10

.field private static final MODE_GRID:I = 0x2

.field public static final TAG:Ljava/lang/String; = "KestrinDemo"

.field private static sLastLabel:Ljava/lang/String;

.field private static sLaunchCount:I


# instance fields
.field private counter:Lcom/kestrin/demo/MainActivity$Counter;

.field private inventory:Lcom/kestrin/demo/model/Inventory;

.field private shapes:[Lcom/kestrin/demo/model/Shape;

.field private startTime:J


# direct methods
.method static constructor <clinit>()V
    .locals 1

    .line 36
    const/4 v0, 0x0

    invoke-static {v0}, Lcom/kestrin/demo/MainActivity;->describe(I)Ljava/lang/String;

    move-result-object v0

    sput-object v0, Lcom/kestrin/demo/MainActivity;->sLastLabel:Ljava/lang/String;

    return-void
.end method

.method public constructor <init>()V
    .locals 0

    .line 21
    invoke-direct {p0}, Landroid/app/Activity;-><init>()V

    return-void
.end method

.method private static describe(I)Ljava/lang/String;
    .locals 1
    .param p0, "count"    # I

    .line 45
    sparse-switch p0, :sswitch_data_0

    .line 55
    const-string v0, "many clicks"

    return-object v0

    .line 47
    :sswitch_0
    const-string v0, "nothing yet"

    return-object v0

    .line 49
    :sswitch_1
    const-string v0, "one click"

    return-object v0

    .line 51
    :sswitch_2
    const-string v0, "ten clicks"

    return-object v0

    .line 53
    :sswitch_3
    const-string v0, "a hundred clicks"

    return-object v0

    :sswitch_data_0
    .sparse-switch
        0x0 -> :sswitch_0
        0x1 -> :sswitch_1
        0xa -> :sswitch_2
        0x64 -> :sswitch_3
    .end sparse-switch
.end method

.method private maybeRefresh(ZI)V
    .locals 1
    .param p1, "ready"    # Z
    .param p2, "errors"    # I

    .line 60
    if-eqz p1, :cond_0

    if-nez p2, :cond_0

    .line 61
    const/4 v0, 0x2

    invoke-virtual {p0, v0}, Lcom/kestrin/demo/MainActivity;->refresh(I)V

    .line 63
    :cond_0
    return-void
.end method

.method private showSummary(ZI)V
    .locals 2
    .param p1, "visible"    # Z
    .param p2, "mode"    # I

    .line 66
    if-eqz p1, :cond_0

    const/4 v0, 0x2

    if-ne p2, v0, :cond_0

    .line 67
    iget-object v0, p0, Lcom/kestrin/demo/MainActivity;->counter:Lcom/kestrin/demo/MainActivity$Counter;

    invoke-virtual {v0}, Lcom/kestrin/demo/MainActivity$Counter;->get()I

    move-result v0

    invoke-static {v0}, Lcom/kestrin/demo/MainActivity;->describe(I)Ljava/lang/String;

    move-result-object v0

    const-string v1, "KestrinDemo"

    invoke-static {v1, v0}, Landroid/util/Log;->i(Ljava/lang/String;Ljava/lang/String;)I

    .line 69
    :cond_0
    return-void
.end method


# virtual methods
.method public elapsedSeconds()I
    .locals 4

    .line 72
    invoke-static {}, Ljava/lang/System;->currentTimeMillis()J

    move-result-wide v0

    iget-wide v2, p0, Lcom/kestrin/demo/MainActivity;->startTime:J

    sub-long/2addr v0, v2

    invoke-static {v0, v1}, Lcom/kestrin/demo/util/MathUtil;->toSeconds(J)I

    move-result v0

    return v0
.end method

.method protected onCreate(Landroid/os/Bundle;)V
    .locals 5
    .param p1, "savedInstanceState"    # Landroid/os/Bundle;

    .line 77
    invoke-super {p0, p1}, Landroid/app/Activity;->onCreate(Landroid/os/Bundle;)V

    .line 78
    sget v0, Lcom/kestrin/demo/MainActivity;->sLaunchCount:I

    add-int/lit8 v0, v0, 0x1

    sput v0, Lcom/kestrin/demo/MainActivity;->sLaunchCount:I

    .line 79
    invoke-static {}, Ljava/lang/System;->currentTimeMillis()J

    move-result-wide v0

    iput-wide v0, p0, Lcom/kestrin/demo/MainActivity;->startTime:J

    .line 81
    new-instance v0, Lcom/kestrin/demo/model/Inventory;

    const/16 v1, 0x10

    invoke-direct {v0, v1}, Lcom/kestrin/demo/model/Inventory;-><init>(I)V

    iput-object v0, p0, Lcom/kestrin/demo/MainActivity;->inventory:Lcom/kestrin/demo/model/Inventory;

    .line 82
    iget-object v0, p0, Lcom/kestrin/demo/MainActivity;->inventory:Lcom/kestrin/demo/model/Inventory;

    new-instance v1, Lcom/kestrin/demo/model/Item;

    const-string v2, "apple"

    const/4 v3, 0x3

    const/16 v4, 0x28

    invoke-direct {v1, v2, v3, v4}, Lcom/kestrin/demo/model/Item;-><init>(Ljava/lang/String;II)V

    invoke-virtual {v0, v1}, Lcom/kestrin/demo/model/Inventory;->add(Lcom/kestrin/demo/model/Item;)Z

    .line 83
    iget-object v0, p0, Lcom/kestrin/demo/MainActivity;->inventory:Lcom/kestrin/demo/model/Inventory;

    new-instance v1, Lcom/kestrin/demo/model/Item;

    const-string v2, "pear"

    const/4 v3, 0x5

    const/16 v4, 0x19

    invoke-direct {v1, v2, v3, v4}, Lcom/kestrin/demo/model/Item;-><init>(Ljava/lang/String;II)V

    invoke-virtual {v0, v1}, Lcom/kestrin/demo/model/Inventory;->add(Lcom/kestrin/demo/model/Item;)Z

    .line 84
    iget-object v0, p0, Lcom/kestrin/demo/MainActivity;->inventory:Lcom/kestrin/demo/model/Inventory;

    const-string v1, "plum"

    invoke-static {v1}, Lcom/kestrin/demo/util/StockPolicy;->placeholder(Ljava/lang/String;)Lcom/kestrin/demo/model/Item;

    move-result-object v1

    invoke-static {v0, v1}, Lcom/kestrin/demo/util/StockPolicy;->store(Lcom/kestrin/demo/model/Inventory;Lcom/kestrin/demo/model/Item;)V

    .line 85
    const/4 v0, 0x2

    new-array v0, v0, [Lcom/kestrin/demo/model/Shape;

    const/4 v1, 0x0

    new-instance v2, Lcom/kestrin/demo/model/Rect;

    const/4 v3, 0x2

    const/4 v4, 0x3

    invoke-direct {v2, v3, v4}, Lcom/kestrin/demo/model/Rect;-><init>(II)V

    aput-object v2, v0, v1

    const/4 v1, 0x1

    new-instance v2, Lcom/kestrin/demo/model/Square;

    const/4 v3, 0x4

    invoke-direct {v2, v3}, Lcom/kestrin/demo/model/Square;-><init>(I)V

    aput-object v2, v0, v1

    iput-object v0, p0, Lcom/kestrin/demo/MainActivity;->shapes:[Lcom/kestrin/demo/model/Shape;

    .line 86
    new-instance v0, Lcom/kestrin/demo/MainActivity$Counter;

    invoke-direct {v0, p0}, Lcom/kestrin/demo/MainActivity$Counter;-><init>(Lcom/kestrin/demo/MainActivity;)V

    iput-object v0, p0, Lcom/kestrin/demo/MainActivity;->counter:Lcom/kestrin/demo/MainActivity$Counter;

    .line 88
    new-instance v0, Lcom/kestrin/demo/util/ConfigReader;

    const-string v1, "demo.properties"

    invoke-direct {v0, v1}, Lcom/kestrin/demo/util/ConfigReader;-><init>(Ljava/lang/String;)V

    .line 89
    invoke-virtual {v0}, Lcom/kestrin/demo/util/ConfigReader;->readConfig()I

    move-result v1

    const/4 v2, 0x0

    const/16 v3, 0x10

    invoke-static {v1, v2, v3}, Lcom/kestrin/demo/util/MathUtil;->clamp(III)I

    move-result v1

    .line 90
    iget-object v2, p0, Lcom/kestrin/demo/MainActivity;->counter:Lcom/kestrin/demo/MainActivity$Counter;

    invoke-virtual {v2, v1}, Lcom/kestrin/demo/MainActivity$Counter;->clickTimes(I)V

    .line 91
    const/4 v2, 0x1

    const/4 v3, 0x0

    invoke-direct {p0, v2, v3}, Lcom/kestrin/demo/MainActivity;->maybeRefresh(ZI)V

    .line 92
    return-void
.end method

.method public refresh(I)V
    .locals 3
    .param p1, "mode"    # I

    .line 95
    iget-object v0, p0, Lcom/kestrin/demo/MainActivity;->shapes:[Lcom/kestrin/demo/model/Shape;

    const/4 v1, 0x0

    aget-object v0, v0, v1

    .line 96
    instance-of v1, v0, Lcom/kestrin/demo/model/Square;

    if-eqz v1, :cond_0

    .line 97
    invoke-interface {v0}, Lcom/kestrin/demo/model/Describable;->describe()Ljava/lang/String;

    move-result-object v1

    const-string v2, "KestrinDemo"

    invoke-static {v2, v1}, Landroid/util/Log;->d(Ljava/lang/String;Ljava/lang/String;)I

    .line 99
    :cond_0
    const/4 v1, 0x1

    invoke-direct {p0, v1, p1}, Lcom/kestrin/demo/MainActivity;->showSummary(ZI)V

    .line 100
    return-void
.end method
