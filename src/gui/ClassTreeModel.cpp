#include "gui/ClassTreeModel.h"

#include "app/Navigation.h"
#include "gui/QtText.h"

#include <algorithm>

namespace kestrin::gui {

namespace {

// A package, or the source above all packages.
bool IsPackage(const TSmaliBase* Element) {
    return Element->ClassType()->InheritsFrom(&TSmaliPackage::Meta);
}

} // namespace

void ClassTreeModel::Rebuild(TSmaliSource* Source) {
    beginResetModel();
    nodes_.clear();
    top_.clear();
    if (Source) {
        Node& top = nodes_.emplace_back();
        top.element = Source;
        Source->SetData(&top);
        top_.push_back(&top);
        // Depth-first with our own stack: package chains of a hostile folder can be very deep.
        std::vector<Node*> pending{&top};
        while (!pending.empty()) {
            Node* parent = pending.back();
            pending.pop_back();
            for (TDoubleDirLinkListItem* c = parent->element->First(); c; c = c->Next()) {
                TSmaliBase* element = TSmaliBase::AsSmali(c);
                if (!element)
                    continue;
                Node& node = nodes_.emplace_back();
                node.element = element;
                node.parent = parent;
                parent->children.push_back(&node);
                element->SetData(&node);
                if (element->First())
                    pending.push_back(&node);
            }
            // The workers mount classes in whatever order they finish them, so a package lists its
            // subpackages and then its classes by name, the same on every run. Members keep the
            // order in which their class declares them.
            if (IsPackage(parent->element))
                std::stable_sort(parent->children.begin(), parent->children.end(), [](const Node* a, const Node* b) {
                    const bool aPackage = IsPackage(a->element), bPackage = IsPackage(b->element);
                    if (aPackage != bPackage)
                        return aPackage;
                    return a->element->Caption() < b->element->Caption();
                });
            for (size_t row = 0; row < parent->children.size(); ++row)
                parent->children[row]->row = static_cast<int>(row);
        }
    }
    endResetModel();
}

void ClassTreeModel::Clear(bool ForgetElements) {
    beginResetModel();
    if (ForgetElements)
        for (Node& node : nodes_)
            node.element->SetData(nullptr);
    nodes_.clear();
    top_.clear();
    endResetModel();
}

TSmaliBase* ClassTreeModel::ElementAt(const QModelIndex& Index) const {
    return Index.isValid() ? NodeAt(Index)->element : nullptr;
}

QModelIndex ClassTreeModel::IndexOf(const TSmaliBase* Element) const {
    if (!Element || !Element->Data() || nodes_.empty())
        return {};
    auto* node = static_cast<Node*>(Element->Data());
    return createIndex(node->row, 0, node);
}

const std::vector<ClassTreeModel::Node*>& ClassTreeModel::ChildrenOf(const QModelIndex& Parent) const {
    return Parent.isValid() ? NodeAt(Parent)->children : top_;
}

QModelIndex ClassTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
    const std::vector<Node*>& children = ChildrenOf(Parent);
    if (Column != 0 || Row < 0 || Row >= static_cast<int>(children.size()))
        return {};
    return createIndex(Row, 0, children[static_cast<size_t>(Row)]);
}

QModelIndex ClassTreeModel::parent(const QModelIndex& Child) const {
    if (!Child.isValid())
        return {};
    Node* parent = NodeAt(Child)->parent;
    return parent ? createIndex(parent->row, 0, parent) : QModelIndex();
}

int ClassTreeModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.column() > 0)
        return 0;
    return static_cast<int>(ChildrenOf(Parent).size());
}

int ClassTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant ClassTreeModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Role != Qt::DisplayRole)
        return {};
    const Node* node = NodeAt(Index);
    if (!node->parent)
        return QStringLiteral("Source");
    return ToQString(ElementText(*node->element));
}

} // namespace kestrin::gui
