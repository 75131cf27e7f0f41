.class public Lcom/k/Reported;
.super Ljava/lang/Object;
.source "Reported.java"


# static fields
.field private static final sNativeInstance:Ljava/lang/reflect/Field;

.field private static final sWeightCacheLock:Ljava/lang/Object;


# direct methods
.method static constructor <clinit>()V
    .locals 3

    .line 51
    :try_start_0
    const-class v0, Landroid/graphics/Typeface;

    const-string v1, "native_instance"

    invoke-virtual {v0, v1}, Ljava/lang/Class;->getDeclaredField(Ljava/lang/String;)Ljava/lang/reflect/Field;

    move-result-object v0

    .line 52
    .local v0, "nativeInstance":Ljava/lang/reflect/Field;
    const/4 v1, 0x1

    invoke-virtual {v0, v1}, Ljava/lang/reflect/Field;->setAccessible(Z)V
    :try_end_0
    .catch Ljava/lang/Exception; {:try_start_0 .. :try_end_0} :catch_0

    .line 56
    goto :goto_0

    .line 53
    .end local v0    # "nativeInstance":Ljava/lang/reflect/Field;
    :catch_0
    move-exception v0

    .line 54
    .local v0, "e":Ljava/lang/Exception;
    invoke-virtual {v0}, Ljava/lang/Object;->getClass()Ljava/lang/Class;

    move-result-object v1

    invoke-virtual {v1}, Ljava/lang/Class;->getName()Ljava/lang/String;

    move-result-object v1

    const-string v2, "WeightTypeface"

    invoke-static {v2, v1, v0}, Landroid/util/Log;->e(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Throwable;)I

    .line 55
    const/4 v1, 0x0

    move-object v0, v1

    .line 57
    .local v0, "nativeInstance":Ljava/lang/reflect/Field;
    :goto_0
    sput-object v0, Lcom/k/Reported;->sNativeInstance:Ljava/lang/reflect/Field;

    .line 73
    .end local v0    # "nativeInstance":Ljava/lang/reflect/Field;
    new-instance v0, Ljava/lang/Object;

    invoke-direct {v0}, Ljava/lang/Object;-><init>()V

    sput-object v0, Lcom/k/Reported;->sWeightCacheLock:Ljava/lang/Object;

    return-void
.end method

.method private static final checkCountOverflow(I)I
    .locals 0
    .param p0, "count"    # I

    .line 126
    if-gez p0, :cond_0

    .line 127
    invoke-static {}, Lkotlin/collections/CollectionsKt;->throwCountOverflow()V

    .line 129
    :cond_0
    return p0
.end method

.method public static containsAllHelper(Ljava/util/Map;Ljava/util/Collection;)Z
    .locals 2

    .line 459
    .local p0, "map":Ljava/util/Map;
    .local p1, "collection":Ljava/util/Collection;
    invoke-interface {p1}, Ljava/util/Collection;->iterator()Ljava/util/Iterator;

    move-result-object v0

    .line 460
    .local v0, "it":Ljava/util/Iterator;
    :cond_0
    invoke-interface {v0}, Ljava/util/Iterator;->hasNext()Z

    move-result v1

    if-eqz v1, :cond_1

    .line 461
    invoke-interface {v0}, Ljava/util/Iterator;->next()Ljava/lang/Object;

    move-result-object v1

    invoke-interface {p0, v1}, Ljava/util/Map;->containsKey(Ljava/lang/Object;)Z

    move-result v1

    if-nez v1, :cond_0

    .line 462
    const/4 v1, 0x0

    return v1

    .line 465
    :cond_1
    const/4 v1, 0x1

    return v1
.end method
