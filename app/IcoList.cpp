/*
 * Keeps an ordered list of icon copies that the list owns, and reports each change through
 * OnChange. Every icon enters through Copy, which copies the given icon and points its OnChange at
 * Changed, so editing an icon inside the list also notifies the list. Changed fires at once unless
 * BeginUpdate has raised FUpdateCount. In that case it only sets FPending, and the EndUpdate that
 * brings the count back to 0 fires a single notification. ReadData and WriteData carry the list in
 * its count-then-sized-bytes stream form.
 */
#include "app/IcoList.h"

#include <algorithm>
#include <string>

TIconList::TIconList() = default;
TIconList::~TIconList() = default;

// Index may equal the count only when AllowCount is set, as for inserting at the end. With 3
// icons, Check(3, true) passes and Check(3, false) throws.
void TIconList::Check(Integer Index, bool AllowCount) const {
  if (Index < 0 || Index > GetCount() || (Index == GetCount() && !AllowCount))
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

// Null gives an empty icon. The handler captures this list, so each copy reports to the list that
// made it.
std::unique_ptr<TIcon> TIconList::Copy(TIcon* Icon) {
  auto c = std::make_unique<TIcon>();
  if (Icon) c->Assign(Icon);
  c->OnChange = [this](TObject*) { Changed(); };
  return c;
}

void TIconList::Changed() {
  if (FUpdateCount > 0) {
    FPending = true;
    return;
  }
  FPending = false;
  if (OnChange) OnChange(this);
}

TIcon* TIconList::GetIcon(Integer Index) const {
  Check(Index, false);
  return FList[size_t(Index)].get();
}

// The new icon is pushed last, so its index is the count minus 1.
Integer TIconList::Add(TIcon* Icon) {
  FList.push_back(Copy(Icon));
  Changed();
  return GetCount() - 1;
}

// The resource loads into a local icon first, so a failed load throws before the list changes; Add
// then stores a copy.
Integer TIconList::AddResource(const String& ResName) {
  TIcon icon;
  icon.LoadFromResourceName(ResName);
  return Add(&icon);
}

void TIconList::InsertResource(Integer Index, const String& ResName) {
  // The index is checked before the resource loads, so a bad index throws without loading
  // anything.
  Check(Index, true);
  TIcon icon;
  icon.LoadFromResourceName(ResName);
  Insert(Index, &icon);
}

void TIconList::Insert(Integer Index, TIcon* Icon) {
  Check(Index, true);
  FList.insert(FList.begin() + Index, Copy(Icon));
  Changed();
}

void TIconList::Put(Integer Index, TIcon* Icon) {
  if (Index == GetCount()) {
    Add(Icon);
    return;
  }
  Check(Index, false);
  // Assigning to the owning pointer destroys the old icon.
  FList[size_t(Index)] = Copy(Icon);
  Changed();
}

void TIconList::Delete(Integer Index) {
  Check(Index, false);
  FList.erase(FList.begin() + Index);
  Changed();
}

void TIconList::Exchange(Integer Index1, Integer Index2) {
  Check(Index1, false);
  Check(Index2, false);
  // Only the owning pointers swap; both icons keep their handlers on this list.
  std::swap(FList[size_t(Index1)], FList[size_t(Index2)]);
  Changed();
}

// NewIndex is the icon's final position, since it is removed before reinsertion. Moving 0 to 2 in
// A,B,C gives B,C,A.
void TIconList::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  Check(CurIndex, false);
  Check(NewIndex, false);
  auto icon = std::move(FList[size_t(CurIndex)]);
  FList.erase(FList.begin() + CurIndex);
  FList.insert(FList.begin() + NewIndex, std::move(icon));
  Changed();
}

// Compares pointers, not icon contents, so only pointers taken from GetIcon are found.
Integer TIconList::IndexOf(const TIcon* Icon) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i].get() == Icon) return Integer(i);
  return -1;
}

void TIconList::Clear() {
  FList.clear();
  Changed();
}

void TIconList::BeginUpdate() { ++FUpdateCount; }

void TIconList::EndUpdate() {
  // An EndUpdate with the count already at 0 is ignored. Only the call that closes the outermost
  // bracket fires, and only if a change arrived inside it.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FPending) Changed();
}

void TIconList::Assign(TPersistent* Source) {
  if (auto* l = dynamic_cast<TIconList*>(Source)) {
    // Assigning to itself returns early, because clearing first would destroy the source.
    if (l == this) return;
    BeginUpdate();
    FList.clear();
    for (const auto& i : l->FList) FList.push_back(Copy(i.get()));
    // Changed runs inside the bracket, so EndUpdate fires exactly once even when the source list
    // is empty.
    Changed();
    EndUpdate();
    return;
  }
  if (auto* i = dynamic_cast<TIcon*>(Source)) {
    BeginUpdate();
    FList.clear();
    FList.push_back(Copy(i));
    Changed();
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

void TIconList::ReadData(TStream* Stream) {
  Integer count = 0;
  Stream->ReadBuffer(&count, 4);
  // Every icon takes at least its size field.
  const Int64 left = Stream->GetSize() - Stream->GetPosition();
  // Each icon needs at least its 4-byte size field, so a count of 10 needs 40 bytes left. A bad
  // count throws before the list is touched.
  if (count < 0 || Int64(count) * 4 > left) throw EReadError("Stream read error");
  BeginUpdate();
  try {
    FList.clear();
    // Once the clear is marked pending, a throw still reaches EndUpdate and fires once, and the
    // icons read so far stay in the list.
    Changed();
    for (Integer i = 0; i < count; ++i) {
      Integer size = 0;
      Stream->ReadBuffer(&size, 4);
      // The icon is made before the size test, so a size of 0 still adds an empty icon.
      auto icon = Copy(nullptr);
      if (size > 0) {
        // The size is checked against the bytes left before the buffer is allocated.
        if (Int64(size) > Stream->GetSize() - Stream->GetPosition()) throw EReadError("Stream read error");
        TMemoryStream m;
        m.SetSize(size);
        Stream->ReadBuffer(m.Memory(), size);
        m.SetPosition(0);
        icon->LoadFromStream(&m);  // a damaged icon is freed and its error passes on
      } else if (size < 0) {
        throw EReadError("Stream read error");
      }
      FList.push_back(std::move(icon));
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TIconList::WriteData(TStream* Stream) {
  const Integer count = GetCount();
  Stream->WriteBuffer(&count, 4);
  for (const auto& i : FList) {
    // An empty icon writes size 0 and no bytes, which ReadData reads back as an empty icon.
    const Integer size = Integer(i->GetData().size());
    Stream->WriteBuffer(&size, 4);
    if (size > 0) Stream->WriteBuffer(i->GetData().data(), size);
  }
}
