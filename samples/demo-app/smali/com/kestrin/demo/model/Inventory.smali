.class public Lcom/kestrin/demo/model/Inventory;
.super Ljava/lang/Object;
.source "Inventory.java"

# interfaces
.implements Lcom/kestrin/demo/model/Countable;


# static fields
.field private static final EMPTY:[Lcom/kestrin/demo/model/Item;

.field private static sCreated:I


# instance fields
.field private final items:[Lcom/kestrin/demo/model/Item;
    .annotation runtime Lcom/kestrin/demo/util/Tracked;
        value = "items"
    .end annotation
.end field

.field private lastAdded:Lcom/kestrin/demo/model/Item;

.field private size:I


# direct methods
.method static constructor <clinit>()V
    .locals 1

    .line 10
    const/4 v0, 0x0

    new-array v0, v0, [Lcom/kestrin/demo/model/Item;

    sput-object v0, Lcom/kestrin/demo/model/Inventory;->EMPTY:[Lcom/kestrin/demo/model/Item;

    return-void
.end method

.method public constructor <init>(I)V
    .locals 1
    .param p1, "capacity"    # I

    .line 19
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V

    .line 20
    new-array v0, p1, [Lcom/kestrin/demo/model/Item;

    iput-object v0, p0, Lcom/kestrin/demo/model/Inventory;->items:[Lcom/kestrin/demo/model/Item;

    .line 21
    sget v0, Lcom/kestrin/demo/model/Inventory;->sCreated:I

    add-int/lit8 v0, v0, 0x1

    sput v0, Lcom/kestrin/demo/model/Inventory;->sCreated:I

    .line 22
    return-void
.end method


# virtual methods
.method public add(Lcom/kestrin/demo/model/Item;)Z
    .locals 2
    .param p1, "item"    # Lcom/kestrin/demo/model/Item;

    .line 25
    if-nez p1, :cond_0

    .line 26
    const/4 v0, 0x0

    return v0

    .line 28
    :cond_0
    iget v0, p0, Lcom/kestrin/demo/model/Inventory;->size:I

    iget-object v1, p0, Lcom/kestrin/demo/model/Inventory;->items:[Lcom/kestrin/demo/model/Item;

    array-length v1, v1

    if-lt v0, v1, :cond_1

    .line 29
    const/4 v0, 0x0

    return v0

    .line 31
    :cond_1
    iget-object v0, p0, Lcom/kestrin/demo/model/Inventory;->items:[Lcom/kestrin/demo/model/Item;

    iget v1, p0, Lcom/kestrin/demo/model/Inventory;->size:I

    aput-object p1, v0, v1

    .line 32
    iget v0, p0, Lcom/kestrin/demo/model/Inventory;->size:I

    add-int/lit8 v0, v0, 0x1

    iput v0, p0, Lcom/kestrin/demo/model/Inventory;->size:I

    .line 33
    iput-object p1, p0, Lcom/kestrin/demo/model/Inventory;->lastAdded:Lcom/kestrin/demo/model/Item;

    .line 34
    const/4 v0, 0x1

    return v0
.end method

.method public count()I
    .locals 1

    .line 39
    iget v0, p0, Lcom/kestrin/demo/model/Inventory;->size:I

    return v0
.end method

.method public getLastAdded()Lcom/kestrin/demo/model/Item;
    .locals 1

    .line 43
    iget-object v0, p0, Lcom/kestrin/demo/model/Inventory;->lastAdded:Lcom/kestrin/demo/model/Item;

    return-object v0
.end method

.method public snapshot()[Lcom/kestrin/demo/model/Item;
    .locals 4

    .line 47
    iget v0, p0, Lcom/kestrin/demo/model/Inventory;->size:I

    if-nez v0, :cond_0

    .line 48
    sget-object v0, Lcom/kestrin/demo/model/Inventory;->EMPTY:[Lcom/kestrin/demo/model/Item;

    return-object v0

    .line 50
    :cond_0
    iget v0, p0, Lcom/kestrin/demo/model/Inventory;->size:I

    new-array v0, v0, [Lcom/kestrin/demo/model/Item;

    .line 51
    iget-object v1, p0, Lcom/kestrin/demo/model/Inventory;->items:[Lcom/kestrin/demo/model/Item;

    iget v2, p0, Lcom/kestrin/demo/model/Inventory;->size:I

    const/4 v3, 0x0

    invoke-static {v1, v3, v0, v3, v2}, Ljava/lang/System;->arraycopy(Ljava/lang/Object;ILjava/lang/Object;II)V

    .line 52
    return-object v0
.end method

.method public totalPrice()I
    .locals 3
    .annotation runtime Lcom/kestrin/demo/util/Tracked;
        value = "total"
    .end annotation

    .line 57
    const/4 v0, 0x0

    .line 58
    const/4 v1, 0x0

    :goto_0
    iget v2, p0, Lcom/kestrin/demo/model/Inventory;->size:I

    if-ge v1, v2, :cond_0

    .line 59
    iget-object v2, p0, Lcom/kestrin/demo/model/Inventory;->items:[Lcom/kestrin/demo/model/Item;

    aget-object v2, v2, v1

    invoke-virtual {v2}, Lcom/kestrin/demo/model/Item;->total()I

    move-result v2

    add-int/2addr v0, v2

    .line 58
    add-int/lit8 v1, v1, 0x1

    goto :goto_0

    .line 61
    :cond_0
    return v0
.end method
