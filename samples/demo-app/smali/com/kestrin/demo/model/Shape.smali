.class public abstract Lcom/kestrin/demo/model/Shape;
.super Ljava/lang/Object;
.source "Shape.java"

# interfaces
.implements Lcom/kestrin/demo/model/Describable;


# instance fields
.field protected final name:Ljava/lang/String;


# direct methods
.method public constructor <init>(Ljava/lang/String;)V
    .locals 0
    .param p1, "name"    # Ljava/lang/String;

    .line 8
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V

    .line 9
    iput-object p1, p0, Lcom/kestrin/demo/model/Shape;->name:Ljava/lang/String;

    .line 10
    return-void
.end method


# virtual methods
.method public abstract area()I
.end method

.method public describe()Ljava/lang/String;
    .locals 2

    .line 16
    new-instance v0, Ljava/lang/StringBuilder;

    invoke-direct {v0}, Ljava/lang/StringBuilder;-><init>()V

    iget-object v1, p0, Lcom/kestrin/demo/model/Shape;->name:Ljava/lang/String;

    invoke-virtual {v0, v1}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;

    move-result-object v0

    const-string v1, " of area "

    invoke-virtual {v0, v1}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;

    move-result-object v0

    invoke-virtual {p0}, Lcom/kestrin/demo/model/Shape;->area()I

    move-result v1

    invoke-virtual {v0, v1}, Ljava/lang/StringBuilder;->append(I)Ljava/lang/StringBuilder;

    move-result-object v0

    invoke-virtual {v0}, Ljava/lang/StringBuilder;->toString()Ljava/lang/String;

    move-result-object v0

    return-object v0
.end method

.method public getName()Ljava/lang/String;
    .locals 1

    .line 20
    iget-object v0, p0, Lcom/kestrin/demo/model/Shape;->name:Ljava/lang/String;

    return-object v0
.end method

.method public isLargerThan(Lcom/kestrin/demo/model/Shape;)Z
    .locals 2
    .param p1, "other"    # Lcom/kestrin/demo/model/Shape;

    .line 24
    if-nez p1, :cond_0

    .line 25
    const/4 v0, 0x1

    return v0

    .line 27
    :cond_0
    invoke-virtual {p0}, Lcom/kestrin/demo/model/Shape;->area()I

    move-result v0

    invoke-virtual {p1}, Lcom/kestrin/demo/model/Shape;->area()I

    move-result v1

    if-lt v0, v1, :cond_1

    const/4 v0, 0x1

    :goto_0
    return v0

    :cond_1
    const/4 v0, 0x0

    goto :goto_0
.end method
