.class public Lcom/k/ArrayDataLate;
.super Ljava/lang/Object;
.source "ArrayDataLate.java"


# The data table follows the method's last return, which two tests left two branches deep: the
# fill still finds its values.
.method public pick(ZZ)[F
    .locals 1

    if-eqz p1, :cond_0

    const/4 v0, 0x0

    return-object v0

    :cond_0
    if-eqz p2, :cond_1

    const/4 v0, 0x0

    return-object v0

    :cond_1
    const/4 v0, 0x2

    new-array v0, v0, [F

    fill-array-data v0, :array_0

    return-object v0

    :array_0
    .array-data 4
        0x0
        0x3f800000    # 1.0f
    .end array-data
.end method

# A fill of an array the method did not create here is shown as it is written.
.method public refill([I)V
    .locals 0

    fill-array-data p1, :array_0

    return-void

    :array_0
    .array-data 4
        0x1
        0x2
    .end array-data
.end method
