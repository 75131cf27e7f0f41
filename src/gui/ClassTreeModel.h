#pragma once
// The class tree as a Qt model over the smali model: one node per element, and each element's Data
// pointing back at its node, so that a search result or a follow result finds its place in the tree
// without a walk. A whole model is built in one pass when a run ends. Of a saved analysis read a part
// at a time, the packages are built at once and each class not read yet is a node of its caption: it
// is read when it is expanded or chosen, and whenever anything else reads it, its node takes it and
// its members.

#include "smali/unitSmaliClasses.h"

#include <QAbstractItemModel>
#include <QString>

#include <deque>
#include <unordered_map>
#include <vector>

namespace kestrin::gui {

class ClassTreeModel : public QAbstractItemModel {
public:
    using QAbstractItemModel::QAbstractItemModel;
    ~ClassTreeModel() override;

    // Replaces the tree by the root's source element and everything below it ("Source" on top). The
    // former elements are not touched: Clear them first while they still exist.
    void Rebuild(TSmaliRoot* Root);
    // Removes every node. The elements' Data is cleared too while ForgetElements is set; leave it off
    // only when the elements are already gone.
    void Clear(bool ForgetElements);

    // The node's element; a class not read yet is read now.
    TSmaliBase* ElementAt(const QModelIndex& Index);
    // The node of an element of the shown tree (through its Data), or an invalid index.
    QModelIndex IndexOf(const TSmaliBase* Element) const;
    int NodeCount() const { return static_cast<int>(nodes_.size()); }

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    bool hasChildren(const QModelIndex& Parent = {}) const override;
    bool canFetchMore(const QModelIndex& Parent) const override;
    void fetchMore(const QModelIndex& Parent) override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;

private:
    static constexpr size_t NoPart = static_cast<size_t>(-1);

    struct Node {
        TSmaliBase* element = nullptr;
        Node* parent = nullptr;
        int row = 0;
        // A class of a model read a part at a time, and while it is not read, its caption and kind.
        size_t part = NoPart;
        QString text;
        std::vector<Node*> children;
    };

    Node* NodeAt(const QModelIndex& Index) const { return static_cast<Node*>(Index.internalPointer()); }
    const std::vector<Node*>& ChildrenOf(const QModelIndex& Parent) const;
    Node& NewNode(Node* Parent, TSmaliBase* Element);
    // Builds the nodes below Parent: a package's children in the tree's order, a class's members in
    // their class's order, and, below them, all that hangs from them.
    void Build(Node& Parent);
    // A class read from the file: its node takes it, and its members.
    void PartRead(size_t Part, TSmaliBase* Element);
    void Forget();

    TSmaliRoot* root_ = nullptr;
    std::deque<Node> nodes_;
    std::vector<Node*> top_;
    std::unordered_map<size_t, Node*> parts_;
};

} // namespace kestrin::gui
