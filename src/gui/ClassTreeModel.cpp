/*
 * Shows the packages, classes and members under a source element as a one-column Qt tree. Build
 * makes a node per element; the node's address travels in each QModelIndex and in the element's
 * Data, which links both ways. A class whose part is not read yet has a node with only a caption:
 * expanding it or asking for its element goes through ElementAt to ReadPart, and PartRead then
 * fills in the node and its rows. Rebuild and Clear drop all nodes, so earlier indexes and Data
 * pointers must not be used afterwards.
 */
#include "gui/ClassTreeModel.h"

#include "app/Navigation.h"
#include "foundation/unitClassIDDef.h"
#include "gui/QtText.h"

#include <algorithm>

namespace kestrin::gui {

namespace {

// A package, or the source above all packages.
bool IsPackage(uint32_t ClassID) {
    return ClassID == ClassIDs::TSmaliPackage || ClassID == ClassIDs::TSmaliSource;
}

} // namespace

ClassTreeModel::~ClassTreeModel() {
    Forget();
}

// The callback set in Rebuild holds this model's address, so it must be taken off the root before
// the nodes or the model go.
void ClassTreeModel::Forget() {
    if (root_)
        root_->SetOnPartRead(nullptr);
    root_ = nullptr;
}

// Pointers to nodes are kept in children, parts_, element data and indexes, so nodes_ must be a
// container that leaves its elements in place as it grows. A null Element stands for a part not
// read yet.
ClassTreeModel::Node& ClassTreeModel::NewNode(Node* Parent, TSmaliBase* Element) {
    Node& node = nodes_.emplace_back();
    node.element = Element;
    node.parent = Parent;
    if (Element)
        Element->SetData(&node);
    return node;
}

void ClassTreeModel::Build(Node& Top) {
    // Depth-first with our own stack: package chains of a hostile folder can be very deep.
    std::vector<Node*> pending{&Top};
    while (!pending.empty()) {
        Node* parent = pending.back();
        pending.pop_back();
        struct Child {
            Node* node;
            bool package;
            std::string caption;
        };
        std::vector<Child> children;
        if (IsPackage(parent->element->ClassID())) {
            root_->ForEachChildOf(parent->element,
                                  [&](TSmaliBase* element, size_t part, uint32_t classID, std::string_view caption) {
                                      Node& node = NewNode(parent, element);
                                      node.part = part;
                                      if (!element) {
                                          // Without an element there is nothing to ask for its
                                          // text later, so the text is made now; parts_ lets
                                          // PartRead find the node.
                                          node.text = ToQString(ElementText(caption, TSmaliBase::KindNameOf(classID)));
                                          parts_.emplace(part, &node);
                                      } else if (part != NoPart) {
                                          parts_.emplace(part, &node);
                                      }
                                      children.push_back({&node, IsPackage(classID), std::string(caption)});
                                  });
            // The workers mount classes in whatever order they finish them, so a package lists its
            // subpackages and then its classes by name, the same on every run.
            std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
                // Captions compare by byte, so Zeta comes before alpha.
                if (a.package != b.package)
                    return a.package;
                return a.caption < b.caption;
            });
        } else {
            // Members keep the order in which their class declares them.
            for (TDoubleDirLinkListItem* c = parent->element->First(); c; c = c->Next())
                if (TSmaliBase* element = TSmaliBase::AsSmali(c))
                    children.push_back({&NewNode(parent, element), false, {}});
        }
        parent->children.reserve(children.size());
        for (const Child& child : children) {
            // Rows are numbered after sorting, because createIndex and parent() need row to equal
            // the position in children.
            child.node->row = static_cast<int>(parent->children.size());
            parent->children.push_back(child.node);
            // A package of a model read a part at a time may hold classes not read yet alone.
            if (child.node->element && (child.package || child.node->element->First()))
                pending.push_back(child.node);
        }
    }
}

void ClassTreeModel::Rebuild(TSmaliRoot* Root) {
    beginResetModel();
    Forget();
    nodes_.clear();
    top_.clear();
    parts_.clear();
    TSmaliSource* source = Root ? Root->Source() : nullptr;
    if (source) {
        // Build walks the packages through root_, so it is set first.
        root_ = Root;
        Node& top = NewNode(nullptr, source);
        top_.push_back(&top);
        Build(top);
        root_->SetOnPartRead([this](size_t Part, TSmaliBase* Element) { PartRead(Part, Element); });
    }
    endResetModel();
}

void ClassTreeModel::PartRead(size_t Part, TSmaliBase* Element) {
    const auto found = parts_.find(Part);
    // A part that the tree does not show, or whose element it already has, is ignored.
    if (found == parts_.end() || found->second->element)
        return;
    Node& node = *found->second;
    node.element = Element;
    node.text.clear();
    Element->SetData(&node);
    const QModelIndex at = createIndex(node.row, 0, &node);
    if (Element->First()) {
        // The members, built aside and shown at once.
        Node shadow;
        shadow.element = Element;
        // Views expect rowCount to stay the same until beginInsertRows; building into the real
        // node would change it too early.
        Build(shadow);
        beginInsertRows(at, 0, static_cast<int>(shadow.children.size()) - 1);
        node.children = std::move(shadow.children);
        // Build set these to the local shadow, which is about to go out of scope. Deeper nodes
        // already point to nodes that stay.
        for (Node* child : node.children)
            child->parent = &node;
        endInsertRows();
    }
    emit dataChanged(at, at);
}

// ForgetElements touches each element in the tree, so pass true only while those elements still
// exist.
void ClassTreeModel::Clear(bool ForgetElements) {
    beginResetModel();
    if (ForgetElements)
        for (Node& node : nodes_)
            if (node.element)
                node.element->SetData(nullptr);
    Forget();
    nodes_.clear();
    top_.clear();
    parts_.clear();
    endResetModel();
}

TSmaliBase* ClassTreeModel::ElementAt(const QModelIndex& Index) {
    if (!Index.isValid())
        return nullptr;
    Node* node = NodeAt(Index);
    // Reading may insert rows through PartRead, which sets node->element; hence the fresh look
    // below. The answer stays null if the part brings no element.
    if (!node->element && node->part != NoPart && root_)
        root_->ReadPart(node->part);
    return node->element;
}

// Data may be left over from an emptied model, as after Clear(false); the nodes_ test stops that
// case.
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
    // By Qt convention only column 0 has children. An invalid index, the invisible root, has
    // column -1 and passes.
    if (Parent.column() > 0)
        return 0;
    return static_cast<int>(ChildrenOf(Parent).size());
}

int ClassTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool ClassTreeModel::hasChildren(const QModelIndex& Parent) const {
    // A class not read yet may have members; reading it tells.
    return canFetchMore(Parent) || rowCount(Parent) > 0;
}

bool ClassTreeModel::canFetchMore(const QModelIndex& Parent) const {
    if (!Parent.isValid())
        return false;
    const Node* node = NodeAt(Parent);
    return !node->element && node->part != NoPart;
}

void ClassTreeModel::fetchMore(const QModelIndex& Parent) {
    // The element itself is not needed here; PartRead adds the rows.
    ElementAt(Parent);
}

QVariant ClassTreeModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Role != Qt::DisplayRole)
        return {};
    const Node* node = NodeAt(Index);
    if (!node->parent)
        return QStringLiteral("Source");
    // An unread class shows its stored text, since painting must not trigger a read.
    return node->element ? ToQString(ElementText(*node->element)) : node->text;
}

} // namespace kestrin::gui
