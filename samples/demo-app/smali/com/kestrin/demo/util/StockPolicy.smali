.class public final Lcom/kestrin/demo/util/StockPolicy;
.super Ljava/lang/Object;
.source "StockPolicy.java"


# static fields
.field public static final LOW_MARK:I = 0x5

.field private static final PACK_SIZES:[I

.field private static final TAG:Ljava/lang/String; = "StockPolicy"


# direct methods
.method static constructor <clinit>()V
    .locals 1

    .prologue
    .line 10
    const/4 v0, 0x4

    new-array v0, v0, [I

    fill-array-data v0, :array_0

    sput-object v0, Lcom/kestrin/demo/util/StockPolicy;->PACK_SIZES:[I

    return-void

    nop

    :array_0
    .array-data 4
        0x1
        0x6
        0xc
        0x18
    .end array-data
.end method

.method private constructor <init>()V
    .locals 0

    .prologue
    .line 12
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V

    .line 13
    return-void
.end method

.method public static amountAt([Ljava/lang/String;I)I
    .locals 3
    .param p0, "fields"    # [Ljava/lang/String;
    .param p1, "index"    # I

    .prologue
    .line 80
    :try_start_0
    aget-object v0, p0, p1

    invoke-static {v0}, Ljava/lang/Integer;->parseInt(Ljava/lang/String;)I

    move-result v0
    :try_end_0
    .catch Ljava/lang/NumberFormatException; {:try_start_0 .. :try_end_0} :catch_0
    .catch Ljava/lang/ArrayIndexOutOfBoundsException; {:try_start_0 .. :try_end_0} :catch_1

    return v0

    .line 81
    :catch_0
    move-exception v0

    .line 82
    const-string v1, "StockPolicy"

    const-string v2, "not an amount"

    invoke-static {v1, v2, v0}, Landroid/util/Log;->w(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Throwable;)I

    .line 83
    const/4 v1, 0x0

    return v1

    .line 84
    :catch_1
    move-exception v0

    .line 85
    const/4 v1, -0x1

    return v1
.end method

.method public static fillTo(Lcom/kestrin/demo/model/Item;I)V
    .locals 1
    .param p0, "item"    # Lcom/kestrin/demo/model/Item;
    .param p1, "target"    # I

    .prologue
    .line 36
    :goto_0
    invoke-virtual {p0}, Lcom/kestrin/demo/model/Item;->count()I

    move-result v0

    if-ge v0, p1, :cond_0

    .line 37
    const/4 v0, 0x1

    invoke-virtual {p0, v0}, Lcom/kestrin/demo/model/Item;->add(I)V

    goto :goto_0

    .line 39
    :cond_0
    return-void
.end method

.method public static packName(I)Ljava/lang/String;
    .locals 1
    .param p0, "size"    # I

    .prologue
    .line 52
    sparse-switch p0, :sswitch_data_0

    .line 63
    const-string v0, "box"

    goto :goto_0

    .line 54
    :sswitch_0
    const-string v0, "single"

    .line 55
    goto :goto_0

    .line 57
    :sswitch_1
    const-string v0, "six-pack"

    .line 58
    goto :goto_0

    .line 60
    :sswitch_2
    const-string v0, "dozen"

    .line 65
    :goto_0
    return-object v0

    nop

    :sswitch_data_0
    .sparse-switch
        0x1 -> :sswitch_0
        0x6 -> :sswitch_1
        0xc -> :sswitch_2
    .end sparse-switch
.end method

.method public static packSizes()[I
    .locals 1

    .prologue
    .line 69
    sget-object v0, Lcom/kestrin/demo/util/StockPolicy;->PACK_SIZES:[I

    invoke-virtual {v0}, [I->clone()Ljava/lang/Object;

    move-result-object v0

    check-cast v0, [I

    return-object v0
.end method

.method public static placeholder(Ljava/lang/String;)Lcom/kestrin/demo/model/Item;
    .locals 3
    .param p0, "name"    # Ljava/lang/String;

    .prologue
    .line 73
    new-instance v0, Lcom/kestrin/demo/model/Item;

    const/4 v1, 0x0

    const/4 v2, 0x1

    invoke-direct {v0, p0, v1, v2}, Lcom/kestrin/demo/model/Item;-><init>(Ljava/lang/String;II)V

    .line 74
    const/4 v1, 0x5

    invoke-static {v0, v1}, Lcom/kestrin/demo/util/StockPolicy;->fillTo(Lcom/kestrin/demo/model/Item;I)V

    .line 75
    return-object v0
.end method

.method public static reorderAmount(Lcom/kestrin/demo/model/Item;)I
    .locals 2
    .param p0, "item"    # Lcom/kestrin/demo/model/Item;

    .prologue
    .line 23
    invoke-virtual {p0}, Lcom/kestrin/demo/model/Item;->count()I

    move-result v0

    const/4 v1, 0x5

    if-ge v0, v1, :cond_0

    .line 24
    const/16 v0, 0x14

    goto :goto_0

    .line 26
    :cond_0
    const/4 v0, 0x0

    .line 28
    :goto_0
    return v0
.end method

.method public static shouldOrder(Lcom/kestrin/demo/model/Item;Z)Z
    .locals 2
    .param p0, "item"    # Lcom/kestrin/demo/model/Item;
    .param p1, "autoOrder"    # Z

    .prologue
    .line 32
    if-eqz p1, :cond_0

    invoke-virtual {p0}, Lcom/kestrin/demo/model/Item;->count()I

    move-result v0

    const/4 v1, 0x5

    if-ge v0, v1, :cond_0

    const/4 v0, 0x1

    goto :goto_0

    :cond_0
    const/4 v0, 0x0

    :goto_0
    return v0
.end method

.method public static store(Lcom/kestrin/demo/model/Inventory;Lcom/kestrin/demo/model/Item;)V
    .locals 2
    .param p0, "inventory"    # Lcom/kestrin/demo/model/Inventory;
    .param p1, "item"    # Lcom/kestrin/demo/model/Item;

    .prologue
    .line 16
    invoke-virtual {p0, p1}, Lcom/kestrin/demo/model/Inventory;->add(Lcom/kestrin/demo/model/Item;)Z

    move-result v0

    if-eqz v0, :cond_0

    .line 17
    const-string v0, "StockPolicy"

    invoke-virtual {p1}, Lcom/kestrin/demo/model/Item;->getName()Ljava/lang/String;

    move-result-object v1

    invoke-static {v0, v1}, Landroid/util/Log;->i(Ljava/lang/String;Ljava/lang/String;)I

    .line 19
    :cond_0
    return-void
.end method

.method public static topUp(Lcom/kestrin/demo/model/Item;)I
    .locals 3
    .param p0, "item"    # Lcom/kestrin/demo/model/Item;

    .prologue
    .line 42
    const/4 v0, 0x0

    .line 44
    :cond_0
    const/4 v1, 0x1

    invoke-virtual {p0, v1}, Lcom/kestrin/demo/model/Item;->add(I)V

    .line 45
    add-int/lit8 v0, v0, 0x1

    .line 46
    invoke-virtual {p0}, Lcom/kestrin/demo/model/Item;->count()I

    move-result v1

    const/4 v2, 0x5

    if-lt v1, v2, :cond_0

    .line 47
    return v0
.end method
