.class public Lcom/k/Point;
.super Lcom/k/Shape;
.source "Point.java"


# instance fields
.field private final x:I

.field private final y:I


# direct methods
.method public constructor <init>()V
    .locals 1

    const/4 v0, 0x0

    invoke-direct {p0, v0, v0}, Lcom/k/Point;-><init>(II)V

    return-void
.end method

.method public constructor <init>(II)V
    .locals 1
    .param p1, "x"    # I
    .param p2, "y"    # I

    const-string v0, "point"

    invoke-direct {p0, v0}, Lcom/k/Shape;-><init>(Ljava/lang/String;)V

    iput p1, p0, Lcom/k/Point;->x:I

    iput p2, p0, Lcom/k/Point;->y:I

    return-void
.end method
