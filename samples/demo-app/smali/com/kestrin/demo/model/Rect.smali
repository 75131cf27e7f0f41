.class public Lcom/kestrin/demo/model/Rect;
.super Lcom/kestrin/demo/model/Shape;
.source "Rect.java"


# instance fields
.field protected final height:I

.field protected final width:I


# direct methods
.method public constructor <init>(II)V
    .locals 1
    .param p1, "width"    # I
    .param p2, "height"    # I

    .line 8
    const-string v0, "rect"

    invoke-direct {p0, v0, p1, p2}, Lcom/kestrin/demo/model/Rect;-><init>(Ljava/lang/String;II)V

    .line 9
    return-void
.end method

.method protected constructor <init>(Ljava/lang/String;II)V
    .locals 0
    .param p1, "name"    # Ljava/lang/String;
    .param p2, "width"    # I
    .param p3, "height"    # I

    .line 12
    invoke-direct {p0, p1}, Lcom/kestrin/demo/model/Shape;-><init>(Ljava/lang/String;)V

    .line 13
    iput p2, p0, Lcom/kestrin/demo/model/Rect;->width:I

    .line 14
    iput p3, p0, Lcom/kestrin/demo/model/Rect;->height:I

    .line 15
    return-void
.end method


# virtual methods
.method public area()I
    .locals 2

    .line 19
    iget v0, p0, Lcom/kestrin/demo/model/Rect;->width:I

    iget v1, p0, Lcom/kestrin/demo/model/Rect;->height:I

    mul-int/2addr v0, v1

    return v0
.end method
