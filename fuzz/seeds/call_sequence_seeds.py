#!/usr/bin/env python3
"""Writes the seed corpus of call_sequence_fuzz (call_sequence/) and the
written-down sequences of faults the io tests replay (call_sequence-crashes/,
beside the minimised inputs the fuzzer found there, kept as they came). The
byte grammar is the engine's (tests/common/call_sequence_kit.h): an
operation byte (mod 16) and its arguments, read in the order the engine
reads them."""
import os
import sys

# Operations (the engine's Step) and the bytes that pick their variants.
SCROLL, SELECT, HAND, PAINT, PUMP, ADD, CHANGE, RESIZE, MULTI, ATTACH, MODE, LOADSAVE, _, LAYERS, FORM, DESTROY = range(16)
OTHER_END, TOP, CENTER = 0, 1, 2
LAST = 255  # an entry byte that picks the last entry

def fill_all():            return [ADD, 0, 0]             # 60 on-demand PNG entries
def stored(n):             return [ADD, 2, 5, 5, 7] + [ADD, 2, 5, 5, 9, 0] * (n - 1)
def scroll(where, paint=True): return [SCROLL, where, 0 if paint else 1]
def select(entry):         return [SELECT, entry, 1]
def deselect(entry=0):     return [SELECT, entry, 0]
def get_params(entry):     return [HAND, 0, entry]
def lend(entry):           return [HAND, 1, entry]
def give_back():           return [HAND, 2, 0]
def selection_bitmap():    return [HAND, 3]
def touch():               return [HAND, 4]                 # touches what is held
OUT0, VIEW, THUMBS, OUT1, CONTROL, OWN = range(6)  # where a component works
def attach(io, target):    return [ATTACH, io, target]
def asynch(io, on):        return [MODE, io, 0 if on else 1]  # io 2: the view's own component
def load_png(io, wait=False, big=True):
    return [LOADSAVE, io, 2, 0 if big else 1, 0 if wait else 1] + ([1] if wait else [])
def save_png(io, wait=False): return [LOADSAVE, io, 4, 0 if wait else 1] + ([1] if wait else [])
def save_text(io, form=0): return [LOADSAVE, io, 1, 0, form, 1]
def insert_page(io, view=False):
    return [LOADSAVE, io, 0] + ([1 if view else 0] if io == 2 else []) + [1]
def paint_view():          return [LAYERS, 0]
def add_layer():           return [LAYERS, 1, 0]
def options_form(entry, behind, ok=True):
    inner = [b for step in behind for b in step]
    return [MULTI, 4, 0 if entry < 0 else 1] + ([] if entry < 0 else [entry]) + [1, len(behind) - 1, 0 if ok else 3] + inner
def pump(quarter=0):       return [PUMP, quarter]            # 1-3: first waits for a worker's progress
def destroy(what):         return [DESTROY, what]           # 0-1 components, 2 view, 3 thumbnails, 4 control

# An input that starts with EXTENDED also chooses the operations after the
# first sixteen; without it the same bytes play the first sixteen only.
EXTENDED = [0xF7, 0x31]
SELECTION_IO, HELD_SELECTION = 16, 17
# Selection changes (the engine's ChangeSelection), each with its bytes.
def sel_other(entry):        return [entry, 0]
def sel_none():              return [0, 1]
def sel_delete_selected():   return [0, 3]
def sel_delete_other(entry): return [entry, 4]
def sel_swap(entry):         return [entry, 5]
def sel_sort():              return [0, 7, 0]
LOAD_SMALL, LOAD_BIG, LOAD_JPEG, SAVE = range(4)
def selection_io(io, select, asynch_on, action, change, again=None, wait=True):
    """A component attached to the thumbnail view (two entries there at
    least) loads or saves the selection's picture (select: the entry
    selected first, None for none), the selection changes, and it may load
    or save again; then it is waited for, or the queue is pumped."""
    b = [SELECTION_IO, io, 0, 0] + ([1, select] if select is not None else [0])
    b += [1 if asynch_on else 0, action] + change
    b += [0] if again is None else [1, 0, again]
    return b + ([0, 1] if wait else [1, 0])
CALL_SWAP, CALL_DELETE, CALL_MOVE, CALL_SORT, CALL_AGAIN, CALL_SELECT = range(6)
def held_selection(entry, lend, calls):
    """The selection's bitmap (entry selected) and a lent one (of lend, or
    of the selected entry when lend is None), held across calls, each a
    list of bytes starting with its CALL_ number."""
    return ([HELD_SELECTION, 0, entry] + ([1] if lend is None else [0, lend]) + [len(calls) - 1]
            + [b for c in calls for b in c])

# Starts on the roads where something handed out may be freed, each
# stopping short of the call that would free it: the corpus.
SEEDS = {
    "thumbnails_far": fill_all() + [PAINT] + select(LAST) + scroll(OTHER_END) + scroll(OTHER_END) + pump(),
    "record_and_lent": stored(3) + get_params(0) + lend(1) + touch() + give_back() + selection_bitmap() + touch(),
    "options_form": stored(2) + options_form(0, [[PAINT]]) + options_form(-1, [select(1)], ok=False),
    "worker_waited": attach(0, OUT0) + asynch(0, True) + load_png(0, wait=True) + save_png(0, wait=True)
                     + attach(1, VIEW) + asynch(1, True) + load_png(1, wait=True) + destroy(2),
    "view_layers": add_layer() + add_layer() + [LAYERS, 1, 2, 1] + paint_view() + [LAYERS, 1, 1, 0] + paint_view(),
    "pages_and_sort": [MULTI, 3, 1] + [MULTI, 3, 0] + [CHANGE, 3, 1] + [MULTI, 0] + [MULTI, 1]
                      + attach(1, CONTROL) + [1] + save_png(1) + attach(1, CONTROL) + [0] + destroy(3) + destroy(0),
    # One call short of a release under a holder: given back first, or the
    # form's script selecting rather than scrolling.
    "lent_given_back": fill_all() + [PAINT] + lend(0) + give_back() + scroll(OTHER_END) + scroll(OTHER_END),
    "form_select_behind": fill_all() + [PAINT] + select(LAST) + options_form(-1, [select(0)]),
    "on_demand_pages": [ADD, 1, 1] + [PAINT] + lend(1) + [RESIZE, 0, 10, 10, 0] + [CHANGE, 4, 1, 3, 3, 3]
                       + touch() + [RESIZE, 2, 0, 0] + scroll(OTHER_END) + pump(),
    # A component following the thumbnail view's selection in both modes,
    # and the selection's bitmaps held across a swap: each one call short of
    # a selection change that would free what the component or the
    # sequence holds (a deselection before the next load; a new selection
    # after the swap).
    "selection_follows": EXTENDED + stored(3) + selection_io(0, 1, False, LOAD_SMALL, sel_other(2), again=SAVE)
                         + selection_io(1, None, True, LOAD_BIG, sel_swap(2), wait=False) + pump(1) + pump(),
    "selection_held": EXTENDED + stored(4) + held_selection(0, 1, [[CALL_SWAP, 0, 1]]) + touch(),
}

# Sequences that ran into freed memory (or a worker's use of it) before
# the components kept what they hand out alive: the replayed faults.
FAULTS = {
    # The options form open on record 0 while the view scrolls to the end.
    "form_record_released": fill_all() + [PAINT] + select(LAST) + options_form(-1, [scroll(OTHER_END)]),
    # A record kept while far entries are released.
    "record_released_far": fill_all() + [PAINT] + get_params(0) + scroll(OTHER_END) + touch(),
    # A lent picture kept while far entries are released.
    "lent_released_far": fill_all() + [PAINT] + lend(0) + scroll(OTHER_END) + touch() + give_back(),
    # Routines that save into their own streams, on a worker.
    "insert_page_async": attach(0, OUT0) + asynch(0, True) + insert_page(0) + pump(),
    "view_insert_page_async": asynch(2, True) + insert_page(2, view=True) + save_text(2, 1),
    "save_text_async": attach(0, OUT1) + asynch(0, True) + save_text(0) + save_text(0, 2) + pump(),
    # A component on the thumbnail view's selection.
    "thumbnails_selection": stored(3) + deselect() + attach(0, THUMBS) + select(1) + load_png(0)
                            + deselect(1) + save_png(0) + asynch(0, True) + select(2) + load_png(0) + select(0)
                            + [CHANGE, 0, 0] + pump(),
    # The selection's bitmap, and a lent one, across swaps and deletes.
    "selection_bitmap_kept": stored(4) + select(0) + selection_bitmap() + [CHANGE, 0, 2] + touch()
                             + lend(1) + [CHANGE, 2, 1, 0] + select(2) + touch(),
    # The asynchronous mode turned off, and the component re-attached, while
    # its worker loads.
    "async_off_meanwhile": attach(0, OUT0) + asynch(0, True) + load_png(0) + asynch(0, False) + load_png(0)
                           + attach(0, VIEW) + asynch(0, True) + load_png(0) + attach(0, VIEW) + pump(),
    # The view goes while a worker loads into it.
    "view_destroyed_loading": attach(0, VIEW) + asynch(0, True) + load_png(0) + pump(1) + destroy(2) + pump(),
    # Two components on one view, one on a worker; a repaint meanwhile.
    "two_on_one_view": attach(0, VIEW) + attach(1, VIEW) + asynch(0, True) + load_png(0) + load_png(1, True)
                       + paint_view() + pump(),
    "own_async_repaint": add_layer() + asynch(2, True) + load_png(2) + paint_view() + paint_view() + pump(),
}

def write(folder, sequences):
    os.makedirs(folder, exist_ok=True)
    for name, data in sequences.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes(b & 0xFF for b in data))

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write(os.path.join(here, "call_sequence"), SEEDS)
    write(os.path.join(here, "call_sequence-crashes"), FAULTS)

if __name__ == "__main__":
    main()
