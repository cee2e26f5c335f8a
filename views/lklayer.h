// The layers of the single-image view: the layer record (core/lklayer.h),
// the layer notifications, and the index rules of the layer list that keep
// a layer and its mask layer together.
#pragma once

#include <vector>

#include "core/hylkdefs.h"
#include "core/lkhold.h"
#include "core/lklayer.h"

/// The view's layer list. A worker that loads into the view's picture,
/// hands it layers or saves them holds the list for its whole job (with the
/// picture, core/lkhold.h): every use of the list from another thread waits
/// there until the job ends, so that no road of the view reads or changes
/// the list under the worker, nor goes on with indexes the worker's end made
/// stale. A paint asks HeldByOther first and owes itself instead.
class TLKLayerList {
 public:
  using Items = std::vector<TLKLayer*>;
  using iterator = Items::iterator;

  std::size_t size() const { return (FHeld.Enter(), FItems.size()); }
  bool empty() const { return (FHeld.Enter(), FItems.empty()); }
  TLKLayer*& operator[](std::size_t i) { return (FHeld.Enter(), FItems[i]); }
  TLKLayer* operator[](std::size_t i) const { return (FHeld.Enter(), FItems[i]); }
  TLKLayer*& back() { return (FHeld.Enter(), FItems.back()); }
  iterator begin() { return (FHeld.Enter(), FItems.begin()); }
  iterator end() { return (FHeld.Enter(), FItems.end()); }
  void push_back(TLKLayer* l) { FHeld.Enter(), FItems.push_back(l); }
  void pop_back() { FHeld.Enter(), FItems.pop_back(); }
  void clear() { FHeld.Enter(), FItems.clear(); }
  iterator insert(iterator at, TLKLayer* l) { return (FHeld.Enter(), FItems.insert(at, l)); }
  iterator erase(iterator at) { return (FHeld.Enter(), FItems.erase(at)); }
  iterator erase(iterator first, iterator last) { return (FHeld.Enter(), FItems.erase(first, last)); }
  TLKLayerList& operator=(Items Other) {
    FHeld.Enter();
    FItems = std::move(Other);
    return *this;
  }
  const TLKHeld& Held() const { return FHeld; }

 private:
  Items FItems;
  TLKHeld FHeld;
};

/// What a layer notification tells.
enum TLKLayerEvent : Byte { lklSelected, lklMoved, lklResized, lklMoving, lklResizing };

/// Index rules of the layer list (kept apart from the view so that they can
/// be checked on plain lists). IsMask(i) tells whether layer i is a mask
/// layer; Count is the number of layers.
namespace LKLayerIndex {

/// Where LayersInsert(Index) puts the new layer: below a masked pair.
Integer InsertAt(const std::vector<bool>& IsMask, Integer Index);

/// The list after LayersMove(CurIndex, NewIndex) as a permutation: result[k]
/// is the old index of the layer that ends at k. Empty when nothing moves.
std::vector<Integer> Move(const std::vector<bool>& IsMask, Integer CurIndex, Integer NewIndex);

}  // namespace LKLayerIndex
