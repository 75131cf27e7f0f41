.class public Lcom/kestrin/demo/util/ConfigReader;
.super Ljava/lang/Object;
.source "ConfigReader.java"


# static fields
.field private static final KEY_LIMIT:Ljava/lang/String; = "limit"

.field private static final TAG:Ljava/lang/String; = "ConfigReader"


# instance fields
.field private final path:Ljava/lang/String;


# direct methods
.method public constructor <init>(Ljava/lang/String;)V
    .locals 0
    .param p1, "path"    # Ljava/lang/String;

    .prologue
    .line 20
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V

    .line 21
    iput-object p1, p0, Lcom/kestrin/demo/util/ConfigReader;->path:Ljava/lang/String;

    .line 22
    return-void
.end method

.method private open()Ljava/io/InputStream;
    .locals 2
    .annotation system Ldalvik/annotation/Throws;
        value = {
            Ljava/io/IOException;
        }
    .end annotation

    .prologue
    .line 26
    new-instance v0, Ljava/io/FileInputStream;

    iget-object v1, p0, Lcom/kestrin/demo/util/ConfigReader;->path:Ljava/lang/String;

    invoke-direct {v0, v1}, Ljava/io/FileInputStream;-><init>(Ljava/lang/String;)V

    return-object v0
.end method


# virtual methods
.method public readConfig()I
    .locals 4

    .prologue
    .line 32
    :try_start_0
    invoke-direct {p0}, Lcom/kestrin/demo/util/ConfigReader;->open()Ljava/io/InputStream;

    move-result-object v0

    .line 33
    new-instance v1, Ljava/util/Properties;

    invoke-direct {v1}, Ljava/util/Properties;-><init>()V

    .line 34
    invoke-virtual {v1, v0}, Ljava/util/Properties;->load(Ljava/io/InputStream;)V

    .line 35
    invoke-virtual {v0}, Ljava/io/InputStream;->close()V

    .line 36
    const-string v2, "limit"

    const-string v3, "16"

    invoke-virtual {v1, v2, v3}, Ljava/util/Properties;->getProperty(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;

    move-result-object v2

    invoke-static {v2}, Ljava/lang/Integer;->parseInt(Ljava/lang/String;)I

    move-result v2
    :try_end_0
    .catch Ljava/io/IOException; {:try_start_0 .. :try_end_0} :catch_0
    .catch Ljava/lang/NumberFormatException; {:try_start_0 .. :try_end_0} :catch_1

    return v2

    .line 37
    :catch_0
    move-exception v0

    .line 38
    const-string v1, "ConfigReader"

    const-string v2, "cannot read config"

    invoke-static {v1, v2, v0}, Landroid/util/Log;->w(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Throwable;)I

    .line 39
    const/4 v1, -0x1

    return v1

    .line 40
    :catch_1
    move-exception v0

    .line 41
    const/4 v1, 0x0

    return v1
.end method
