.class public interface abstract Lcom/kestrin/demo/model/Countable;
.super Ljava/lang/Object;
.source "Countable.java"


# virtual methods
.method public abstract count()I
.end method
