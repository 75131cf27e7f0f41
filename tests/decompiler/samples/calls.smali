.class public Lcom/k/Calls;
.super Ljava/lang/Object;
.source "Calls.java"


# direct methods
.method public constructor <init>()V
    .locals 0

    invoke-direct {p0}, Ljava/lang/Object;-><init>()V

    return-void
.end method

.method public static statics(JI)V
    .locals 1

    const/4 v0, 0x3

    invoke-static {v0}, Lcom/k/Util;->f(I)V

    invoke-static {p0, p1, p2}, Lcom/k/Util;->g(JI)V

    invoke-static {}, Lcom/k/Util;->none()V

    invoke-static/range {p0 .. p2}, Lcom/k/Util;->g(JI)V

    return-void
.end method


# virtual methods
.method public build(Ljava/lang/String;)Ljava/lang/String;
    .locals 2

    new-instance v0, Ljava/lang/StringBuilder;

    const-string v1, "x="

    invoke-direct {v0, v1}, Ljava/lang/StringBuilder;-><init>(Ljava/lang/String;)V

    invoke-virtual {v0, p1}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;

    move-result-object v0

    invoke-virtual {v0}, Ljava/lang/StringBuilder;->toString()Ljava/lang/String;

    move-result-object v0

    return-object v0
.end method

.method public wide(J)V
    .locals 1

    invoke-virtual {p0, p1, p2}, Lcom/k/Calls;->h(J)V

    const/4 v0, 0x2

    invoke-virtual {p0, v0}, Lcom/k/Calls;->f(I)V

    invoke-super {p0}, Ljava/lang/Object;->hashCode()I

    return-void
.end method
