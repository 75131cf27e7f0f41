.class public Lcom/k/Reuse;
.super Ljava/lang/Object;
.source "Reuse.java"


# direct methods
.method public constructor <init>()V
    .locals 0

    invoke-direct {p0}, Ljava/lang/Object;-><init>()V

    return-void
.end method


# virtual methods
.method public describe(Ljava/util/List;)Ljava/lang/String;
    .locals 3
    .param p1, "items"    # Ljava/util/List;

    .line 10
    invoke-interface {p1}, Ljava/util/List;->size()I

    move-result v0

    .line 11
    .local v0, "count":I
    invoke-static {v0}, Ljava/lang/Integer;->toString(I)Ljava/lang/String;

    move-result-object v1

    .line 12
    .local v1, "text":Ljava/lang/String;
    invoke-virtual {v1}, Ljava/lang/String;->length()I

    move-result v2

    if-lez v2, :cond_0

    .line 13
    return-object v1

    .line 15
    :cond_0
    const-string v1, "none"

    .line 16
    .end local v1    # "text":Ljava/lang/String;
    .local v1, "fallback":Ljava/lang/String;
    return-object v1
.end method

.method public sum(II)I
    .locals 2

    add-int v0, p1, p2

    mul-int/lit8 v1, v0, 0x2

    invoke-static {v1}, Lcom/k/Reuse;->log(I)V

    const-string v0, "done"

    invoke-static {v0}, Lcom/k/Reuse;->note(Ljava/lang/String;)V

    return v1
.end method

.method static log(I)V
    .locals 0

    return-void
.end method

.method static note(Ljava/lang/String;)V
    .locals 0

    return-void
.end method
