#pragma once
// The class tree as a Qt model over the smali model: one node per element, built in one pass when a
// run ends, and each element's Data pointing back at its node, so that a search result or a follow
// result finds its place in the tree without a walk.

#include "smali/unitSmaliClasses.h"

#include <QAbstractItemModel>

#include <deque>
#include <vector>

namespace kestrin::gui {

class ClassTreeModel : public QAbstractItemModel {
public:
    using QAbstractItemModel::QAbstractItemModel;

    // Replaces the tree by the source element and everything below it ("Source" on top). The former
    // elements are not touched: Clear them first while they still exist.
    void Rebuild(TSmaliSource* Source);
    // Removes every node. The elements' Data is cleared too while ForgetElements is set; leave it off
    // only when the elements are already gone.
    void Clear(bool ForgetElements);

    TSmaliBase* ElementAt(const QModelIndex& Index) const;
    // The node of an element of the shown tree (through its Data), or an invalid index.
    QModelIndex IndexOf(const TSmaliBase* Element) const;
    int NodeCount() const { return static_cast<int>(nodes_.size()); }

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;

private:
    struct Node {
        TSmaliBase* element = nullptr;
        Node* parent = nullptr;
        int row = 0;
        std::vector<Node*> children;
    };

    Node* NodeAt(const QModelIndex& Index) const { return static_cast<Node*>(Index.internalPointer()); }
    const std::vector<Node*>& ChildrenOf(const QModelIndex& Parent) const;

    std::deque<Node> nodes_;
    std::vector<Node*> top_;
};

} // namespace kestrin::gui
