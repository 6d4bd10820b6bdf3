/*
 * Takes both layout factors from JVViewController's static functions at construction, whichever
 * constructor is used.
 */
#include "screenbase/ZebqoView.h"

#include "screenbase/JVViewController.h"

ZebqoView::ZebqoView() : ZebqoView(CGRectZero) {}

ZebqoView::ZebqoView(const CGRect& frame)
    : UIView(frame),
      fitWidthRatio_(JVViewController::computeFitWidthRatio()),
      fitHeightRatio_(JVViewController::computeFitHeightRatio()) {}
