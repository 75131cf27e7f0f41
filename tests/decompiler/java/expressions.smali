.class public Lcom/k/Forms;
.super Ljava/lang/Object;


# instance fields
.field private count:I


# virtual methods
.method public file(Ljava/io/File;)Ljava/io/File;
    .locals 2
    .param p1, "dir"    # Ljava/io/File;

    new-instance v0, Ljava/io/File;

    const-string v1, "name.txt"

    invoke-direct {v0, p1, v1}, Ljava/io/File;-><init>(Ljava/io/File;Ljava/lang/String;)V

    return-object v0
.end method

.method public length(Ljava/lang/Object;)I
    .locals 1
    .param p1, "o"    # Ljava/lang/Object;

    instance-of v0, p1, Ljava/lang/String;

    if-eqz v0, :cond_0

    check-cast p1, Ljava/lang/String;

    invoke-virtual {p1}, Ljava/lang/String;->length()I

    move-result v0

    return v0

    :cond_0
    const/4 v0, -0x1

    return v0
.end method

.method public kind()Ljava/lang/String;
    .locals 1

    const-class v0, Ljava/lang/String;

    invoke-virtual {v0}, Ljava/lang/Class;->getName()Ljava/lang/String;

    move-result-object v0

    return-object v0
.end method

.method public pair(II)[I
    .locals 1
    .param p1, "a"    # I
    .param p2, "b"    # I

    filled-new-array {p1, p2}, [I

    move-result-object v0

    return-object v0
.end method

.method public primes()[I
    .locals 1

    const/4 v0, 0x3

    new-array v0, v0, [I

    fill-array-data v0, :array_0

    return-object v0

    :array_0
    .array-data 4
        0x2
        0x3
        0x5
    .end array-data
.end method

.method public grow(I)I
    .locals 1
    .param p1, "x"    # I

    mul-int/lit8 p1, p1, 0x3

    add-int/lit8 p1, p1, 0x1

    iget v0, p0, Lcom/k/Forms;->count:I

    add-int/lit8 v0, v0, 0x5

    iput v0, p0, Lcom/k/Forms;->count:I

    return p1
.end method

.method public check(IIZLjava/lang/Object;)Z
    .locals 1
    .param p1, "a"    # I
    .param p2, "b"    # I
    .param p3, "flag"    # Z
    .param p4, "o"    # Ljava/lang/Object;

    if-eq p1, p2, :cond_0

    if-nez p3, :cond_0

    if-eqz p4, :cond_0

    const/4 v0, 0x1

    return v0

    :cond_0
    const/4 v0, 0x0

    return v0
.end method

.method public literals()V
    .locals 9

    const-wide v0, 0x2540be400L

    const/high16 v2, 0x3fc00000    # 1.5f

    const-wide/high16 v3, 0x4004000000000000L    # 2.5

    const/16 v5, 0xa

    const-string v6, "say \"hi\"\tnow\\"

    const-wide/16 v7, -0x1

    invoke-static/range {v0 .. v8}, Lcom/k/Forms;->take(JFDCLjava/lang/String;J)V

    return-void
.end method

.method static take(JFDCLjava/lang/String;J)V
    .locals 0

    return-void
.end method
