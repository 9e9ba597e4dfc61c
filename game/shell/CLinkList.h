// CLinkList: the game's circular doubly linked list of item pointers. Every
// item gets a numeric id when it is added (ids are never reused); the list
// keeps one iteration cursor (GetFirst / GetNext). With ownsItems set,
// removing a node deletes its item.
#pragma once

#include <cstdint>

#include "engine/kernel/zkernel.h"

template <typename T>
class CLinkList {
 public:
  struct Node {
    int32_t id;
    T* item;
    Node* next;
    Node* prev;
  };

  CLinkList() = default;
  explicit CLinkList(int32_t owns) : ownsItems(owns) {}
  CLinkList(const CLinkList&) = delete;
  CLinkList& operator=(const CLinkList&) = delete;
  virtual ~CLinkList() {
    while (count != 0 && head != nullptr) Remove(head->id);
  }

  // Appends the item; its id, or -1 when no node could be allocated.
  int32_t Add(T* item) {
    Node* node = static_cast<Node*>(zkHeapAlloc(sizeof(Node), "CLinkList", head ? 88 : 69, 0x1001));
    if (node == nullptr) return -1;
    node->id = nextId++;
    node->item = item;
    if (head == nullptr) {
      node->next = node->prev = node;
      head = node;
    } else {
      Node* last = head;
      while (last->next != head) last = last->next;
      node->prev = last;
      node->next = head;
      last->next = node;
      head->prev = node;
    }
    ++count;
    return node->id;
  }

  // Removes the node of that id; an unknown id changes nothing.
  void Remove(int32_t id) {
    if (head == nullptr) return;
    Node* node = head;
    while (node->id != id) {
      node = node->next;
      if (node == head) return;
    }
    if (node->next == node) {
      head = nullptr;
    } else {
      node->prev->next = node->next;
      node->next->prev = node->prev;
      if (node == head) head = node->next;
    }
    if (cursor == node) cursor = (head != nullptr) ? node->next : nullptr;
    if (ownsItems && node->item != nullptr) delete node->item;
    zkHeapFree(node);
    --count;
  }

  T* GetFirst() {
    cursor = head;
    atStart = 1;
    return GetNext();
  }
  T* GetNext() {
    if (cursor == nullptr || (cursor == head && !atStart)) return nullptr;
    atStart = 0;
    T* item = cursor->item;
    cursor = cursor->next;
    return item;
  }
  int32_t Count() const { return count; }

  Node* head = nullptr;
  Node* cursor = nullptr;
  int32_t atStart = 0;
  int32_t count = 0;
  int32_t nextId = 0;
  int32_t ownsItems = 0;
};
