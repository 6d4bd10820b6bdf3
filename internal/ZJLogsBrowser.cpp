/*
 * Loads one log file, cuts its text into pieces and shows each piece as a table row, so that no
 * single label has to hold the whole log. A search builds a second list of pieces with the hits
 * coloured, parallel to the first by index, and the cells switch to it. Row heights, label frames
 * and the cutting all rest on the same measuring method, so they agree with each other. The file
 * name has to be set before the view loads, because the content is read just once, at that point.
 */
#include "internal/ZJLogsBrowser.h"

#include <limits>

#include "platform/core/Dispatch.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/Text.h"
#include "platform/core/TextSearch.h"
#include "service/log/ZJSystemLogger.h"

namespace {
// Both titles are also compared in the action sheet handler, and kSearch labels the toolbar button
// as well.
constexpr const char* kDelete = "Delete";
constexpr const char* kSearch = "Search";

// UTF-16 writes a character beyond U+FFFF as two units, the first in this range and the second in
// the one below.
bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Where a piece of `n` units is halved: after its first n/2 units, or one unit later when that
// would part the two units of one character.
std::size_t halvingCut(const std::u16string& piece) {
  std::size_t cut = piece.size() / 2;
  // For the four units a, high, low, b the middle is 2, between the pair, so the cut moves to 3. A
  // lone pair gives 2, its full size, and a single unit gives 0; separateContent reads both as
  // uncuttable. The check for cut > 0 also protects the index cut - 1.
  if (cut > 0 && cut < piece.size() && isHighSurrogate(piece[cut - 1]) && isLowSurrogate(piece[cut])) ++cut;
  return cut;
}
}  // namespace

// Both sets use the same font and size, so colouring a hit does not change the height of its
// piece. The row heights depend on this, as they are measured on the plain text even when the
// coloured copy is shown.
ZJLogsBrowser::ZJLogsBrowser()
    : normalAttribute_{{NSForegroundColorAttributeName, UIColor::blackColor()},
                       {NSFontAttributeName, UIFont::systemFontOfSize(10)}},
      searchAttribute_{{NSForegroundColorAttributeName, UIColor::blackColor()},
                       {NSFontAttributeName, UIFont::systemFontOfSize(10)},
                       {NSBackgroundColorAttributeName, UIColor::grayColor()}} {}

ZJLogsBrowser::~ZJLogsBrowser() {
  // Observers are added only when a file was loaded, which the flag records. A raw pointer is used
  // because no shared pointer to an object can be had in its destructor.
  if (observesKeyboard_) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

CGFloat ZJLogsBrowser::heightOfPiece(const NSAttributedString& piece) {
  // This must be the width the cell gives its label, or text would wrap differently from what was
  // measured. The line fragment option makes the measurement cover several lines, not just one.
  const CGFloat width = UIScreen::mainScreen()->bounds().size.width - 2 * kTextInset;
  return piece
      .boundingRectWithSizeOptions(CGSizeMake(width, std::numeric_limits<CGFloat>::max()),
                                   NSStringDrawingUsesLineFragmentOrigin)
      .size.height;
}

void ZJLogsBrowser::viewDidLoad() {
  UIViewController::viewDidLoad();
  auto me = self();
  setTitle(fileName_);
  navigationItem()->setRightBarButtonItem(
      UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemEdit, me, "edit"));
  content_ = ZJSystemLogger::contentsOfFile(fileName_);
  // Without content there is no table and no keyboard observer, but the edit button is already in
  // place, so the sheet can still be opened.
  if (!content_) return;

  // The pieces must be ready before the table gets its data source, which counts them.
  separateContent();

  tableView_ = std::make_shared<UITableView>(view()->bounds(), UITableViewStylePlain);
  tableView_->setBackgroundColor(UIColor::whiteColor());
  tableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  tableView_->setAllowsSelection(false);
  auto shared = std::static_pointer_cast<ZJLogsBrowser>(me);
  tableView_->setDataSource(shared);
  tableView_->setDelegate(shared);
  view()->addSubview(tableView_);

  auto center = NSNotificationCenter::defaultCenter();
  center->addObserverSelectorNameObject(me, "keyboardWillShow:", UIKeyboardWillShowNotification, nullptr);
  center->addObserverSelectorNameObject(me, "resetToolbarPosition", UIKeyboardWillHideNotification, nullptr);
  observesKeyboard_ = true;
}

// Halves every piece until the first is no taller than two screens. A piece that can no longer
// be halved (one character) ends the cutting.
void ZJLogsBrowser::separateContent() {
  const CGFloat limit = 2 * UIScreen::mainScreen()->bounds().size.height;
  // Cutting works on UTF-16 units, which gives direct access to the middle of a piece and lets
  // halvingCut recognise pairs.
  std::vector<std::u16string> pieces{platform::text::toUtf16(*content_)};
  auto firstHeight = [&] {
    return heightOfPiece(NSAttributedString(platform::text::fromUtf16(pieces.front()), normalAttribute_));
  };
  // Only the first piece is measured, once a round, and every piece is then halved. On a screen
  // 568 high the limit is 1136: a text about 5000 high goes to roughly 2500, 1250 and 625, so
  // three rounds give eight pieces. Later pieces may be taller than the first; their rows still
  // fit, since each row is measured by itself.
  while (firstHeight() > limit) {
    const std::size_t firstCut = halvingCut(pieces.front());
    if (firstCut == 0 || firstCut >= pieces.front().size()) break;
    std::vector<std::u16string> halves;
    halves.reserve(pieces.size() * 2);
    for (const auto& piece : pieces) {
      const std::size_t cut = halvingCut(piece);
      // The two halves go in side by side, so the pieces in order always join up to the original
      // text.
      halves.push_back(piece.substr(0, cut));
      halves.push_back(piece.substr(cut));
    }
    pieces = std::move(halves);
  }
  sepratedContents_.clear();
  for (const auto& piece : pieces)
    sepratedContents_.push_back(NSAttributedString::make(platform::text::fromUtf16(piece), normalAttribute_));
}

void ZJLogsBrowser::edit() {
  auto sheet = std::make_shared<UIActionSheet>("Edit", selfAs<ZJLogsBrowser>(), "Cancel",
                                               kDelete, std::vector<std::string>{kSearch});
  sheet->showInView(view());
}

void ZJLogsBrowser::actionSheetClickedButtonAtIndex(UIActionSheet& sheet, std::int64_t index) {
  if (index == sheet.cancelButtonIndex()) return;
  const std::string title = sheet.buttonTitleAtIndex(index);
  if (title == kDelete) {
    ZJSystemLogger::removeLogFileNamed(fileName_);
    std::weak_ptr<ZJLogsBrowser> weak = weakSelfAs<ZJLogsBrowser>();
    // The weak pointer covers a viewer that is released during the delay; nothing is popped then.
    platform::DispatchQueue::main().after(kPopDelay, [weak] {
      auto viewer = weak.lock();
      if (!viewer) return;
      if (auto nav = viewer->navigationController()) nav->popViewControllerAnimated(true);
    });
  } else if (title == kSearch) {
    showSearchToolbar();
  }
}

// The first "Search" puts the toolbar over the bottom of the view; later ones change nothing.
void ZJLogsBrowser::showSearchToolbar() {
  if (toolbar_) return;
  auto me = self();
  const CGRect b = view()->bounds();
  toolbar_ = std::make_shared<UIToolbar>(CGRectMake(0, b.size.height - kToolbarHeight, b.size.width, kToolbarHeight));
  searchBar_ = std::make_shared<UISearchBar>(CGRectMake(0, 0, b.size.width * 2 / 3, kToolbarHeight));
  searchBar_->setSearchBarStyle(UISearchBarStyleMinimal);
  searchBar_->setReturnKeyType(UIReturnKeySearch);
  // The key stays enabled on an empty field, so an empty search can be run. It colours nothing and
  // so clears earlier hits.
  searchBar_->setEnablesReturnKeyAutomatically(false);
  searchBar_->setDelegate(std::static_pointer_cast<ZJLogsBrowser>(me));
  toolbar_->setItems({UIBarButtonItem::initWithCustomView(searchBar_),
                      UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemFlexibleSpace,
                                                                               nullptr, ""),
                      UIBarButtonItem::initWithTitleStyleTargetAction(kSearch, UIBarButtonItemStylePlain, me,
                                                                      "searchButtonClicked")});
  view()->addSubview(toolbar_);
}

void ZJLogsBrowser::searchBarSearchButtonClicked(UISearchBar& searchBar) {
  searchBar.resignFirstResponder();
  searchButtonClicked();
}

void ZJLogsBrowser::searchButtonClicked() {
  // Holds the viewer for the whole call, whatever giving up the keyboard may set off.
  auto keep = self();
  if (searchBar_ && searchBar_->isEditing()) searchBar_->resignFirstResponder();
  searchKey_ = searchBar_ ? searchBar_->text() : std::string();
  displaySearchResult_ = true;
  searchResultContents_.clear();
  for (const auto& piece : sepratedContents_) {
    const std::string text = piece->string();
    const std::u16string units = platform::text::toUtf16(text);
    auto copy = NSMutableAttributedString::make(text, normalAttribute_);
    std::size_t from = 0;
    // Each round searches the rest of the text, so a hit's position is relative to from. For
    // "Error error" and the key "error", the first hit is at 0 and from becomes 5; the next is at
    // 1 in the rest, so 6 is coloured and from reaches 11, the end.
    while (from < units.size()) {
      NSRange found = platform::text::rangeOfString(platform::text::fromUtf16(units.substr(from)), searchKey_,
                                                    NSCaseInsensitiveSearch);
      // A hit of length zero would leave from where it is and the loop would never end.
      if (!found.found() || found.length == 0) break;
      copy->addAttributesRange(searchAttribute_, NSMakeRange(from + found.location, found.length));
      from += found.location + found.length;
    }
    // A piece without a hit is added too, since the cells look up results by the same index as the
    // plain pieces.
    searchResultContents_.push_back(copy);
  }
  if (tableView_) tableView_->reloadData();
}

void ZJLogsBrowser::keyboardWillShow(const std::shared_ptr<NSNotification>& notification) {
  // Without a notification, user info or frame value the height stays 0, which puts the toolbar at
  // the bottom.
  CGFloat height = 0;
  if (notification && notification->userInfo())
    if (auto frame = cast<NSValue>(notification->userInfo()->objectForKey(UIKeyboardFrameEndUserInfoKey)))
      height = frame->CGRectValue().size.height;
  moveToolbar(height);
}

void ZJLogsBrowser::resetToolbarPosition() { moveToolbar(0); }

void ZJLogsBrowser::moveToolbar(CGFloat keyboardHeight) {
  if (!toolbar_) return;
  auto toolbar = toolbar_;
  // With a view 568 high, a keyboard of 216 and a bar of 44 the top is 308. A keyboard height of 0
  // gives 524, the place where showSearchToolbar first put the bar.
  const CGFloat top = view()->bounds().size.height - keyboardHeight - toolbar->frame().size.height;
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      kToolbarAnimationDuration, 0, UIViewAnimationOptionCurveEaseOut,
      [toolbar, top] {
        CGRect f = toolbar->frame();
        f.origin.y = top;
        toolbar->setFrame(f);
      },
      nullptr);
}

// ---- table

std::int64_t ZJLogsBrowser::tableViewNumberOfRowsInSection(UITableView&, std::int64_t) {
  return static_cast<std::int64_t>(sepratedContents_.size());
}

CGFloat ZJLogsBrowser::tableViewHeightForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) {
  const auto row = ip->row();
  if (row < 0 || row >= static_cast<std::int64_t>(sepratedContents_.size())) return 0;
  // The plain piece is measured even while search results show, and the label frame below uses the
  // same value.
  return heightOfPiece(*sepratedContents_[static_cast<std::size_t>(row)]);
}

std::shared_ptr<UITableViewCell> ZJLogsBrowser::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                              const std::shared_ptr<NSIndexPath>& ip) {
  const auto row = ip->row();
  // One cell per row: each row has an identifier of its own.
  const std::string identifier = "cell" + std::to_string(row);
  auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
  std::shared_ptr<UILabel> label;
  if (cell) {
    // The tag finds the label that an earlier pass added to this cell, so a second one is not laid
    // over it.
    label = cast<UILabel>(cell->contentView()->viewWithTag(kLabelTag));
  } else {
    cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  }
  if (!label) {
    label = std::make_shared<UILabel>();
    label->setTag(kLabelTag);
    label->setFont(UIFont::systemFontOfSize(10));
    // Zero means no limit on lines; the default of one would cut the piece off.
    label->setNumberOfLines(0);
    cell->contentView()->addSubview(label);
  }
  if (row < 0 || row >= static_cast<std::int64_t>(sepratedContents_.size())) return cell;
  const auto& piece = sepratedContents_[static_cast<std::size_t>(row)];
  const CGFloat width = UIScreen::mainScreen()->bounds().size.width - 2 * kTextInset;
  label->setFrame(CGRectMake(kTextInset, 0, width, heightOfPiece(*piece)));
  // Before the first search the flag is off and plain text shows. The size check keeps the lookup
  // within the result list should it be shorter than the pieces.
  const bool highlighted = displaySearchResult_ && static_cast<std::size_t>(row) < searchResultContents_.size();
  label->setAttributedText(highlighted ? searchResultContents_[static_cast<std::size_t>(row)] : piece);
  return cell;
}
