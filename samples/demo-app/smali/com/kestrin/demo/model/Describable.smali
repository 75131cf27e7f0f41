.class public interface abstract Lcom/kestrin/demo/model/Describable;
.super Ljava/lang/Object;
.source "Describable.java"


# virtual methods
.method public abstract describe()Ljava/lang/String;
.end method
