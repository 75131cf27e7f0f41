.class public Lcom/kestrin/demo/model/Item;
.super Ljava/lang/Object;
.source "Item.java"

# interfaces
.implements Lcom/kestrin/demo/model/Describable;
.implements Lcom/kestrin/demo/model/Countable;


# static fields
.field public static final MAX_COUNT:I = 0x63


# instance fields
.field private count:I

.field private final name:Ljava/lang/String;

.field private final price:I


# direct methods
.method public constructor <init>(Ljava/lang/String;II)V
    .locals 0
    .param p1, "name"    # Ljava/lang/String;
    .param p2, "count"    # I
    .param p3, "price"    # I

    .line 14
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V

    .line 15
    iput-object p1, p0, Lcom/kestrin/demo/model/Item;->name:Ljava/lang/String;

    .line 16
    iput p2, p0, Lcom/kestrin/demo/model/Item;->count:I

    .line 17
    iput p3, p0, Lcom/kestrin/demo/model/Item;->price:I

    .line 18
    return-void
.end method


# virtual methods
.method public add(I)V
    .locals 3
    .param p1, "amount"    # I

    .line 22
    iget v0, p0, Lcom/kestrin/demo/model/Item;->count:I

    add-int/2addr v0, p1

    const/4 v1, 0x0

    const/16 v2, 0x63

    invoke-static {v0, v1, v2}, Lcom/kestrin/demo/util/MathUtil;->clamp(III)I

    move-result v0

    iput v0, p0, Lcom/kestrin/demo/model/Item;->count:I

    .line 23
    return-void
.end method

.method public count()I
    .locals 1

    .line 27
    iget v0, p0, Lcom/kestrin/demo/model/Item;->count:I

    return v0
.end method

.method public describe()Ljava/lang/String;
    .locals 2

    .line 32
    new-instance v0, Ljava/lang/StringBuilder;

    invoke-direct {v0}, Ljava/lang/StringBuilder;-><init>()V

    iget-object v1, p0, Lcom/kestrin/demo/model/Item;->name:Ljava/lang/String;

    invoke-virtual {v0, v1}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;

    move-result-object v0

    const-string v1, ", count="

    invoke-virtual {v0, v1}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;

    move-result-object v0

    iget v1, p0, Lcom/kestrin/demo/model/Item;->count:I

    invoke-virtual {v0, v1}, Ljava/lang/StringBuilder;->append(I)Ljava/lang/StringBuilder;

    move-result-object v0

    invoke-virtual {v0}, Ljava/lang/StringBuilder;->toString()Ljava/lang/String;

    move-result-object v0

    return-object v0
.end method

.method public getName()Ljava/lang/String;
    .locals 1

    .line 36
    iget-object v0, p0, Lcom/kestrin/demo/model/Item;->name:Ljava/lang/String;

    return-object v0
.end method

.method public total()I
    .locals 2

    .line 40
    iget v0, p0, Lcom/kestrin/demo/model/Item;->count:I

    iget v1, p0, Lcom/kestrin/demo/model/Item;->price:I

    mul-int/2addr v0, v1

    return v0
.end method
