.class public Lcom/kestrin/demo/model/Square;
.super Lcom/kestrin/demo/model/Rect;
.source "Square.java"


# direct methods
.method public constructor <init>(I)V
    .locals 1
    .param p1, "side"    # I

    .line 6
    const-string v0, "square"

    invoke-direct {p0, v0, p1, p1}, Lcom/kestrin/demo/model/Rect;-><init>(Ljava/lang/String;II)V

    .line 7
    return-void
.end method


# virtual methods
.method public describe()Ljava/lang/String;
    .locals 2

    .line 11
    new-instance v0, Ljava/lang/StringBuilder;

    invoke-direct {v0}, Ljava/lang/StringBuilder;-><init>()V

    const-string v1, "square: "

    invoke-virtual {v0, v1}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;

    move-result-object v0

    invoke-super {p0}, Lcom/kestrin/demo/model/Rect;->describe()Ljava/lang/String;

    move-result-object v1

    invoke-virtual {v0, v1}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;

    move-result-object v0

    invoke-virtual {v0}, Ljava/lang/StringBuilder;->toString()Ljava/lang/String;

    move-result-object v0

    return-object v0
.end method

.method public side()I
    .locals 1

    .line 15
    iget v0, p0, Lcom/kestrin/demo/model/Square;->width:I

    return v0
.end method
