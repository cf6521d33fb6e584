// Two host library objects the program makes at start and hands to the calculation object
// (CKaikei) without calling them itself: the combination-line object CKumiSen and the
// voucher-correction object CDenModify. They carry nothing: the link component uses none of
// their services, so they exist only to be made, passed and destroyed.
#pragma once

class CJetAccess;
class CKaikei;

class CKumiSen {
public:
    // Neither argument is kept.
    CKumiSen(CJetAccess* jet, int mode);
};

class CDenModify {
public:
    // Neither argument is kept; CKaikei::SetDenModClass registers the object.
    CDenModify(CJetAccess* jet, CKaikei* kaikei);
};
