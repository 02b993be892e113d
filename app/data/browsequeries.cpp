// The browse queries of TdtaQry3: one per list the forms show and edit (documents of a batch
// range, their lines, code tables, the preferences row, the company list). Data only.
//
// Mended texts (each keeps the columns and order a form relies on):
//   - qryColist: the company list has no `conamex` column, so the text does not name it (as
//     the text OpenQueries builds for the program directory's list).
//   - qryGlnon: built from its description (gltran with its gltran2 lines, batch and glac).
#include "app/data/querycatalogue.h"

namespace tb {
namespace {

// A document header of one batch range with its party's code and name.
#define TB_DOC_BY_BATCH(table, party, p1, p2)                                                \
  "select a.*, b.arpcode, b.arpname from " table " a left join " party                       \
  " b on (a.arprecno=b.record) where a.batchrecno between :" p1 " and :" p2 " order by a.date"
// The lines of one document.
#define TB_LINES(table) "select * from " table " where salerecno=:nSalerecno"
// A consignment document from a date with its party's code and name.
#define TB_CSN_FROM(table, party, order)                                                     \
  "select a.*, b.arpcode, b.arpname from " table " a left join " party                       \
  " b on (a.arprecno=b.record) where a.date>=:dDate order by " order

// An entry holds a query name, its text and, for some, a third string of name=value pairs. The
// names in that string match parameters of the text, so a renamed parameter must change in both
// places. The batch macro takes its parameter names as arguments because qryDorder and qryRorder
// call the first one nBatchrecno, not nBatchrecno1. In qryGlnon the nesting of the ifs decides the
// label when a line has several flags: dep4supply wins over bdrlf. Its last label stands for mt6
// without a test, since the where clause admits only lines with at least one flag set.
constexpr TQueryDef kBrowse[] = {
    // Simple lists.
    {"qryPrefer", "select * from prefer"},
    {"qryGlacref", "select * from glac order by glcode"},
    {"qryGlacref2", "select * from glac order by glcode"},
    {"qryGlacwork", "select * from glac order by glcode"},
    {"qrySp", "select * from sp order by code"},
    {"qryGltype", "select * from gltype order by typeno"},
    {"qryArea", "select * from area order by code"},
    {"qryArptype", "select * from arptype order by code"},
    {"qryIndcode", "select * from indcode order by code"},
    {"qryPaytype", "select * from paytype order by code"},
    {"qryStokgrp", "select * from stokgrp order by code"},
    {"qryStokcat", "select * from stokcat order by code"},
    {"qryStokloc", "select * from stokloc order by code"},
    {"qryBankname", "select * from bankname order by code"},
    {"qryCountry", "select * from country order by code"},
    {"qryCurrency", "select * from currency order by code"},
    {"qryClassify", "select * from classify order by code"},
    {"qryEinvtype", "select * from einvtype order by code"},
    {"qryTaxtype", "select * from taxtype order by code"},
    {"qryUmstype", "select * from umstype order by code"},
    {"qryApdata", "select * from apdata order by arpcode"},
    {"qryStokdat", "select * from stokdat order by code"},
    {"qryRepctrl", "select * from repctrl order by reportname"},
    {"qryGlformat", "select * from glformat order by formname"},
    {"qryFinstmt", "select * from finstmt"},
    {"qryStokbal", "select * from stokbal"},
    {"qryStmtage", "select * from stmtage order by arprecno"},
    {"qryPrice", "select * from price"},
    {"qryMnpsmain", "select * from mnpsmain order by name"},
    {"qryConames", "select * from conames"},
    {"qryMnmodcod", "select * from mnmodcod"},
    {"qryPayment", "select * from payment"},
    {"qryPayment2", "select * from payment2"},
    {"qryReceipt2", "select * from receipt2"},
    {"qryArinv", "select * from arinv"},
    {"qryArinv2", "select * from arinv2"},
    {"qryStokrct", "select * from stokrct"},
    {"qryStokrct2", "select * from stokrct2"},
    {"qryTaxanly", "select * from taxanly"},
    {"qryRemind", "select * from remind"},
    {"qryGstsub", "select * from gstsub order by taxdate1"},
    {"qryCwbank", "select * from cwbank order by glrecno"},
    {"qryCosele", "select * from cosele order by coname"},
    {"qryReplist", "select * from replist order by rep3p, repname"},
    {"qryEmailcnt", "select * from emailcnt order by doctype"},

    // Document headers of one batch range.
    {"qrySales", TB_DOC_BY_BATCH("sales", "ardata", "nBatchrecno1", "nBatchrecno2"),
     "nBatchrecno1=1;nBatchrecno2=1"},
    {"qryArcn", TB_DOC_BY_BATCH("arcn", "ardata", "nBatchrecno1", "nBatchrecno2"),
     "nBatchrecno1=1;nBatchrecno2=1"},
    {"qryArdn", TB_DOC_BY_BATCH("ardn", "ardata", "nBatchrecno1", "nBatchrecno2"),
     "nBatchrecno1=1;nBatchrecno2=1"},
    {"qryConsign", TB_DOC_BY_BATCH("consign", "ardata", "nBatchrecno1", "nBatchrecno2"),
     "nBatchrecno1=1;nBatchrecno2=1"},
    {"qryApinv", TB_DOC_BY_BATCH("apinv", "apdata", "nBatchrecno1", "nBatchrecno2"),
     "nBatchrecno1=1;nBatchrecno2=1"},
    {"qryApcn", TB_DOC_BY_BATCH("apcn", "apdata", "nBatchrecno1", "nBatchrecno2"),
     "nBatchrecno1=1;nBatchrecno2=1"},
    {"qryApdn", TB_DOC_BY_BATCH("apdn", "apdata", "nBatchrecno1", "nBatchrecno2"),
     "nBatchrecno1=1;nBatchrecno2=1"},
    {"qryDorder", TB_DOC_BY_BATCH("dorder", "ardata", "nBatchrecno", "nBatchrecno2"),
     "nBatchrecno=1;nBatchrecno2=1"},
    {"qryRorder", TB_DOC_BY_BATCH("rorder", "apdata", "nBatchrecno", "nBatchrecno2"),
     "nBatchrecno=1;nBatchrecno2=1"},
    {"qryStokadj",
     "select * from stokadj where batchrecno between :nBatchrecno1 and :nBatchrecno2 order by "
     "date, tranno",
     "nBatchrecno1=1;nBatchrecno2=1"},

    // Lines of one document.
    {"qrySalesdet", TB_LINES("salesdet")},
    {"qryArcn2", TB_LINES("arcn2")},
    {"qryArdn2", TB_LINES("ardn2")},
    {"qryApinv2", TB_LINES("apinv2")},
    {"qryApcn2", TB_LINES("apcn2")},
    {"qryApdn2", TB_LINES("apdn2")},
    {"qryQuote2", TB_LINES("quote2")},
    {"qryPorder2", TB_LINES("porder2")},
    {"qryDorder2", TB_LINES("dorder2")},
    {"qryRorder2", TB_LINES("rorder2")},
    {"qryConsign2", TB_LINES("consign2")},
    {"qryStokadj2", "select * from stokadj2 where tranrecno=:nTranrecno"},
    {"qryGltran2", "select * from gltran2 where gltranrecno=:nGltranrecno order by record"},

    // Consignment documents from a date, and their lines.
    {"qryCsnsale", TB_CSN_FROM("csnsale", "ardata", "a.date")},
    {"qryCsnretn", TB_CSN_FROM("csnretn", "ardata", "a.date")},
    {"qryCsncrct", TB_CSN_FROM("csncrct", "apdata", "a.date")},
    {"qryCsncret", TB_CSN_FROM("csncret", "apdata", "a.date")},
    {"qryCsncsal", TB_CSN_FROM("csncsal", "apdata", "a.date, a.tranno")},
    {"qryCsnsale2",
     "select a.*, b.code, c.invno as csnno from csnsale2 a left join stokdat b on "
     "(a.stkrecno=b.record) left join consign c on (a.csnrecno=c.record) where "
     "a.salerecno=:nSalerecno order by b.code"},
    {"qryCsnretn2",
     "select a.*, b.code, c.invno as csnno from csnretn2 a left join stokdat b on "
     "(a.stkrecno=b.record) left join consign c on (a.csnrecno=c.record) where "
     "a.salerecno=:nSalerecno order by b.code"},
    {"qryCsncret2",
     "select a.*, b.code, c.tranno as csnno from csncret2 a left join stokdat b on "
     "(a.stkrecno=b.record) left join csncrct c on (a.csnrecno=c.record) where "
     "a.salerecno=:nSalerecno order by b.code"},
    {"qryCsncsal2",
     "select a.*, b.code, c.tranno as csnno from csncsal2 a left join stokdat b on "
     "(a.stkrecno=b.record) left join csncrct c on (a.csnrecno=c.record) where "
     "a.salerecno=:nSalerecno order by b.code"},
    {"qryCsncrct2",
     "select a.*, b.code from csncrct2 a left join stokdat b on (a.stkrecno=b.record) where "
     "a.salerecno=:nSalerecno order by b.code"},

    // The remaining lists.
    {"qryGlac",
     "select a.*, b.glcode as grpcode from glac a left join glac b on (a.grprecno=b.record) "
     "order by a.glcode"},
    {"qryArdata",
     "select *, cast('' as char(10)) as location, cast('' as char(10)) as busitype, cast('' as "
     "char(10)) as sp, cast('' as char(10)) as ind, cast('' as char(50)) as locname, cast('' as "
     "char(50)) as businame, cast('' as char(50)) as spname, cast('' as char(50)) as indname "
     "from ardata order by arpcode"},
    {"qryTaxcode", "select *, left(type,1) as ttype from taxcode order by ttype,code"},
    {"qryGltran",
     "select a.*, b.srcdoc as trantypedesc, if(a.payee<>'',a.payee,a.desc) as descpayee from "
     "gltran a left join gltype b on (a.trantype=b.typeno) where a.batchrecno between "
     ":nBatchrecno1 and :nBatchrecno2 order by a.trandate",
     "nBatchrecno1=1;nBatchrecno2=1"},
    {"qryQuote",
     "select a.*, b.arpname, coalesce(c.record,0) as invrecno, c.invno as assinvno from quote a "
     "left join ardata b on (a.arprecno=b.record) left join sales c on (a.record=c.qtrecno) "
     "order by a.date"},
    {"qryPorder",
     "select a.*, b.arpcode, b.arpname, coalesce(c.record,0) as invrecno, c.invno as assinvno "
     "from porder a left join apdata b on (a.arprecno=b.record) left join apinv c on "
     "(a.record=c.porecno) order by a.date"},
    {"qryArship",
     "select * from arship where arprecno between :nArprecno1 and :nArprecno2 order by shipcode",
     "nArprecno1=1;nArprecno2=999999"},
    {"qryReceipt",
     "select a.*, b.arpname from receipt a left join ardata b on (a.arprecno=b.record)"},
    {"qryBatch",
     "select a.*, b.name as username from batch a left join mnpsmain b on "
     "(a.userrecno=b.record) where a.module=:cModule order by a.batchid",
     "cModule=GT"},
    {"qryItem2inv",
     "select a.*, b.arpname from item2inv a left join ardata b on (a.arprecno=b.record) order "
     "by date"},
    {"qryColist",
     "select record, cocode, yearend, corecno, replace('&&' with '&' in coname) as coname, "
     "dirname, altdirname, remarks, defcompany, hide, error from colist order by cocode, "
     "yearend"},
    {"qryStokob",
     "select a.*, b.code, b.name from stokob a left join stokdat b on (a.stkrecno=b.record) "
     "order by b.code"},
    {"qryBdebts",
     "select a.*, b.arpcode, b.arpname, c.code, c.desc from bdebts a left join ardata b on "
     "(a.arprecno=b.record) left join taxcode c on (a.taxrecno=c.record) order by a.invdate, "
     "a.invref"},
    {"qryTfilelst", "select * from tfilelst where ipadd=:cIpadd", "cIpadd=!!"},
    {"qryGencsn", "select record, batchid, description from batch where module='DI' order by batchid"},
    {"qryCsnslst",
     "select a.date, a.tranno, a.invno, a.locked, a.cancelled, a.printed, a.remarks, "
     "b.maindesc, b.qty, c.arpcode, c.arpname, d.code, d.ums, e.invno as csnno from csnsale a "
     "left join csnsale2 b on (a.record=b.salerecno) left join ardata c on "
     "(a.arprecno=c.record) left join stokdat d on (b.stkrecno=d.record) left join consign e "
     "on (b.csnrecno=e.record) where a.tranno between :cTranno1 and :cTranno2 and a.date "
     "between :dDate1 and :dDate2 order by a.tranno, d.code"},
    {"qryImpcsn",
     "select a.record, a.date, a.invno, b.arpname, a.netamt, ' ' as imptype from sales a left "
     "join ardata b on (a.arprecno=b.record) order by a.date"},
    {"qryOrder",
     "select a.record, a.date, a.tranno, a.net, b.arpcode, b.arpname from order a left "
     "join ardata b on (a.arprecno=b.record) where not a.cancelled and not a.complete order "
     "by a.date"},
    {"qrySrchmsic", "select * from indcode where lower(name) like :cSearch order by code"},
    {"qryEmlogdet",
     "select a.arpemail, a.status, if(a.creditor,c.arpcode,b.arpcode) as arpcode, "
     "if(a.creditor,c.arpname,b.arpname) as arpname from emaillog a left join ardata b on "
     "(a.arprecno=b.record) left join apdata c on (a.arprecno=c.record) where "
     "a.datesent=:dDatesent order by arpcode"},
    {"qryEmloghdr",
     "select distinct if(length(cast(a.datesent as varchar(19)))<19, cast(a.datesent as "
     "varchar(19))+':00',cast(a.datesent as varchar(19))) as cdatesent, a.datesent, "
     "b.doctype, c.name as username from emaillog a left join emailcnt b on "
     "(a.docrecno=b.record) left join mnpsmain c on (a.userrecno=c.record) order by "
     "a.datesent desc"},
    {"qryGlnon",
     "select cast(if(b.dep4supply,'DEPOSIT FOR SUPPLY',if(b.bdrlf,'BAD DEBT RELIEF (DEBTOR)',"
     "if(b.impgoods,'IMPORTED GOODS',if(b.bdrcv,'BAD DEBT RECOVERED (DEBTOR)',if(b.cga,"
     "'CAPITAL GOODS',if(b.ntadj,'NON-TRADE ADJUSTMENT',if(b.payos2cr,"
     "'REPAY O/S AMT. TO CREDITOR',if(b.otinadj,'OTHER INPUT TAX ADJUSTMENT',if(b.oscrinvmt6,"
     "'O/S PURCHASE INV. > 6 MONTHS',if(b.otoutadj,'OTHER OUTPUT TAX ADJUSTMENT',"
     "'6 MONTH ADJUSTMENT')))))))))) as char(50)) as nondesc, a.tranno, a.trandate, "
     "c.batchid, d.glcode, d.glname, b.debit, b.credit, b.taxdebit, b.dep4supply, b.bdrlf, "
     "b.impgoods, b.bdrcv, b.cga, b.ntadj, b.mt6, b.payos2cr, b.otinadj, b.oscrinvmt6, "
     "b.otoutadj from gltran a left join gltran2 b on (a.record=b.gltranrecno) left join "
     "batch c on (a.batchrecno=c.record) left join glac d on (b.glrecno=d.record) where "
     "(a.trandate between :dDate1 and :dDate2) and (b.dep4supply or b.bdrlf or b.impgoods or "
     "b.bdrcv or b.cga or b.ntadj or b.mt6 or b.payos2cr or b.otinadj or b.oscrinvmt6 or "
     "b.otoutadj) and (b.debit>0 or b.credit>0) order by nondesc, trandate"},
};

#undef TB_DOC_BY_BATCH
#undef TB_LINES
#undef TB_CSN_FROM

}  // namespace

// The span points into the namespace-scope constexpr array, which lives as long as the program, so
// a caller may keep the span or a pointer to an entry. Its length comes from the array, so adding
// an entry needs no count changed here. Entries come in table order, grouped by kind and not
// sorted by name (qryPrefer is first, and qryGlac follows qryCsncrct2), so a lookup by name cannot
// assume a sorted range.
std::span<const TQueryDef> BrowseQueryDefs() { return kBrowse; }

}  // namespace tb
