// The report and support queries of TdtaQry, in the order the module creates them. Each text
// is the design-time text of the report form that runs the query (forms may replace it before
// a run); the parameters are those the forms set. Data only.
//
// Where a form's text is not known, the text selects the rows of the table the query reads
// first, filtered by its parameters; the form that runs the report sets its own.
#include "app/data/querycatalogue.h"

namespace tb {
namespace {

// A code list of a table for its lookup.
#define TB_HELP(table) "select record, code, name from " table " order by code"

// Adjacent string pieces join without a separator, so a piece must end with the space its next
// word needs. TB_HELP works the same way and takes a literal: TB_HELP("sp") gives "select record,
// code, name from sp order by code". Columns such as "0.00 as bal" or "cast('' as char(10)) as
// glcode" give a result its column names and types before a run fills them; "where 1=2" yields
// those columns without rows. Parameter names matter: cCode1 and cCode2 start as a full range,
// while cCode starts without a value. qryPvr and qryPvr2 repeat one text, so a change may concern
// both.
constexpr TQueryDef kReport[] = {
    {"qryShopcart", ""},
    {"qryArdatahelp", "select record, arpcode, arpname from ardata order by arpcode"},
    {"qryStockhelp", "select record, code, name, ums from stokdat order by code"},
    {"qryPrice",
     "select a.record, a.startdate, a.enddate, a.price, a.arprecno, a.stkrecno, a.arpsprecno, "
     "b.arpcode, b.arpname, c.code, c.name, d.name as spname from price a left join ardata b on "
     "(a.arprecno=b.record) left join stokdat c on (a.stkrecno=c.record) left join sp d on "
     "(a.arpsprecno=d.record)"},
    {"qrySphelp", TB_HELP("sp")},
    {"qryStartdate", "select distinct startdate, enddate from price order by startdate"},
    {"qrySalesdet",
     "select a.*, coalesce(if(a.discamt=0.00,a.cdiscamt,a.discamt),0.00) as xdiscamt, 0 as "
     "arprecno, cast('' as date) as date, cast('' as char(20)) as ref, False as invoiced, False "
     "as recurring, True as dnote, True as consol, 0 as ordrec, False as mancalc, b.code, b.name "
     "from salesdet a left join stokdat b on (a.stkrecno=b.record) where "
     "a.salerecno=:nSalerecno order by ordrec, a.record"},
    // The document print query: one row per line, the header repeated. The document dialog
    // swaps the first "sales ", "salesdet " (and for orders "ardata ") for the tables of the
    // kind, drops "a.do4supp," and ", a.roundamt" where the kind has no such column, appends to
    // the WHERE clause, and fills amtinwords at print time.
    {"qrySales",
     "select a.invno, a.payref, a.othrref, a.date, a.pono, a.do4supp, a.attn, d.arpcode, "
     "d.arpname, d.arpadd1, d.arpadd2, d.arpadd3, d.arptel1, d.arpfax, d.arpterms, d.arphp, "
     "'1' as detorder, b.record as detrecord, d.arpcp, e.name as paytypename, f.name as "
     "spname, g.shipadd1, g.shipadd2, g.shipadd3, g.shipcp, g.shipcode, g.shipdesc, "
     "g.shiptel, a.grossamt, if(a.cdiscamt>0.00,a.cdiscamt,a.discamt) as hdiscamt, a.taxamt "
     "as htaxamt, a.discprct as hdiscprct, a.netamt, a.remarks, a.invprinted, a.doprinted, "
     "a.locked, b.adddesc, c.code, c.name, c.ums, b.qty, b.unitp, b.taxamt as btaxamt, "
     "b.cdiscamt as bdiscamt, b.discprct as bdiscprct, b.total, a.cancelled, b.grossamt as "
     "bgrossamt, b.maindesc, c.nonstock, c.barcode, b.grossamt-b.cdiscamt as bgrossamtdisc, "
     "h.rate as taxrate, h.type as taxtype, b.invno as dinvno, b.invdate as dinvdate, "
     "b.remarks as dremarks, cast('' as char(300)) as amtinwords, i.sigfile, a.roundamt from "
     "sales a left join salesdet b on (a.record=b.salerecno) left join stokdat c on "
     "(b.stkrecno=c.record) left join ardata d on (a.arprecno=d.record) left join paytype e on "
     "(a.payrecno=e.record) left join sp f on (a.sprecno=f.record) left join arship g on "
     "(a.shiprecno=g.record) left join taxcode h on (b.taxrecno=h.record) left join mnpsmain i "
     "on (a.siguserrecno=i.record) where a.invno between :cInvno1 and :cInvno2 and not "
     "a.cancelled and a.invno<>'!?'"},
    {"qrySumsales",
     "select a.date, a.invno, a.payref, a.othrref, a.cashsale, d.arpcode, d.arpname, "
     "h.shipcode, h.shipdesc, e.name as paytypename, f.name as spname, g.name as areaname, "
     "a.grossamt, a.discamt as hdiscamt, a.cancelled, a.taxamt+a.htaxamt as taxamt, "
     "a.netamt-a.taxamt-a.htaxamt as netlesstax, a.discprct as hdiscprct, a.netamt, "
     "a.invprinted, a.doprinted, a.locked from sales a left join ardata d on "
     "(a.arprecno=d.record) left join paytype e on (a.payrecno=e.record) left join sp f on "
     "(a.sprecno=f.record) left join area g on (a.arearecno=g.record) left join arship h on "
     "(a.shiprecno=h.record) where (a.invno between :cInvno1 and :cInvno2) and (a.date between "
     ":dDate1 and :dDate2) and a.batchrecno=:nBatchrecno"},
    {"qryInvno", "select record, invno, date from sales where batchrecno=:nBatchrecno order by invno"},
    // The detailed analysis by stock items: its columns hold those of every analysis template
    // (the summaries' arpcode, arpname and netamt, the detailed lists' group and invoice columns).
    {"qrySanaly",
     "select a.date, a.invno, a.payref, a.othrref, i.code+': '+i.name as grpname, i.code, "
     "i.ums, d.arpcode, d.arpname, e.name as paytypename, f.name as spname, g.name as "
     "areaname, a.grossamt, a.discamt as hdiscamt, a.cancelled, a.discprct as hdiscprct, "
     "h.qty, h.unitp, h.grossamt as bgrossamt, h.discprct as bdiscprct, h.cdiscamt as "
     "bdiscamt, h.total as netamt, a.invprinted, a.doprinted, a.printed, a.locked, j.name as "
     "btypename from sales a left join ardata d on (a.arprecno=d.record) left join paytype e "
     "on (a.payrecno=e.record) left join sp f on (a.sprecno=f.record) left join area g on "
     "(a.arearecno=g.record) left join indcode j on (d.arpmsicrecno=j.record) left join "
     "salesdet h on (a.record=h.salerecno) left join stokdat i on (h.stkrecno=i.record) where "
     "(i.code between :cStart and :cEnd) and (a.invno<>'!?') and (a.date between :dDate1 and "
     ":dDate2) order by i.code, a.date",
     "cStart=!!;cEnd=zz"},
    {"qryAreahlp", TB_HELP("area")},
    {"qryArptypehelp", TB_HELP("arptype")},
    {"qryCctypehelp", TB_HELP("cctype")},
    {"qryPaytypehelp", TB_HELP("paytype")},
    {"qryCustlist",
     "select a.*, b.code+' - '+b.name as areaname, c.name as businessname, d.name as spname, "
     "e.code+' - '+e.name as countrycodename, f.code+' - '+f.name as currencycodename, "
     "g.code+' - '+g.name as msiccodename from ardata a left join area b on "
     "(a.arparearecno=b.record) left join arptype c on (a.arpdtyperecno=c.record) left join sp "
     "d on (a.arpsprecno=d.record) left join country e on (a.arpcountryrecno=e.record) left "
     "join currency f on (a.arpcurrencyrecno=f.record) left join indcode g on "
     "(a.arpmsicrecno=g.record) where a.arpcode between :cArpcode1 and :cArpcode2 order by "
     "a.arpcode"},
    {"qryStocklst",
     "select a.*, a.qtyonhand-a.maximum as excess, a.minimum-a.qtyonhand as short, b.code as "
     "saletaxcode, b.desc as saletaxdesc, b.rate as gstrate, c.arpcode as supp1code, d.arpcode "
     "as supp2code, c.arpname as supp1name, d.arpname as supp2name, e.glcode as glsalecode, "
     "e.glname as glsaledesc, f.glcode as glpurcode, f.glname as glpurdesc, g.code as "
     "purtaxcode, g.desc as purtaxdesc, h.name as catname from stokdat a left join taxcode b on "
     "(a.taxrecno=b.record) left join apdata c on (a.supp1recno=c.record) left join apdata d on "
     "(a.supp2recno=d.record) left join glac e on (a.salerecno=e.record) left join glac f on "
     "(a.purrecno=f.record) left join taxcode g on (a.purtaxrecno=g.record) left join stokcat h "
     "on (a.catrecno=h.record) where a.code between :cCode1 and :cCode2 order by a.code"},
    {"qryPrtbl",
     "select a.*, b.arpcode, b.arpname, c.code, c.name, d.code as spcode, d.name as spname "
     "from price a left join ardata b on (a.arprecno=b.record) left join stokdat c on "
     "(a.stkrecno=c.record) left join sp d on (a.arpsprecno=d.record) where (b.arpcode between "
     ":cArpcode1 and :cArpcode2) and (c.code between :cCode1 and :cCode2) and (d.code between "
     ":cSpcode1 and :cSpcode2) order by b.arpcode, c.code, a.startdate"},
    {"qryPricechk",
     "select a.date, a.invno, b.qty, b.unitp, b.discprct, b.discamt, c.arpcode, c.arpname from "
     "sales a left join salesdet b on (a.record=b.salerecno) left join ardata c on "
     "(a.arprecno=c.record) left join stokdat d on (b.stkrecno=d.record) where d.code=:cCode "
     "and not a.cancelled order by a.date desc"},
    {"qrySelects", "select * from prefer where record=-1"},
    {"qryRctdet",
     "select a.*, b.glcode, b.glname from receipt2 a left join glac b on (a.glrecno=b.record) "
     "where a.tranrecno=:nTranrecno order by a.record"},
    {"qrySeleinv",
     "select arprecno, invref, min(trandate) as trandate, sum(debit) as bal, 0.00 as pay, "
     "False as selected from arledger where arprecno=:nArprecno group by arprecno, invref "
     "order by invref"},
    {"qryArob",
     "select a.arpcode, a.arpname, b.record, b.arprecno, b.invref, b.trandate, b.ref, "
     "b.ckoref, b.debit, b.taxdebit, False as lNew from ardata a join arledger b on "
     "(a.record=b.arprecno) where b.ob order by a.arpcode, b.trandate, b.invref"},
    {"qrySumrct",
     "select a.date, a.tranno, a.addref, d.arpcode, d.arpname, a.amt, a.bcharge, a.cancelled, "
     "a.printed, a.locked, b.name as username from receipt a left join ardata d on "
     "(a.arprecno=d.record) left join mnpsmain b on (a.userrecno=b.record) where (a.tranno "
     "between :cTranno1 and :cTranno2) and (a.date between :dDate1 and :dDate2) "},
    {"qryRctno", "select record, tranno, date from receipt order by tranno"},
    {"qryDlgr",
     "select a.*, a.debit+a.discamt as runbal, b.arpcode, b.arpname from arledger a left join "
     "ardata b on (a.arprecno=b.record) where (b.arpcode between :cArpcode1 and :cArpcode2) and "
     "(a.trandate between :dDate1 and :dDate2) order by b.arpcode, a.trandate, a.invref"},
    {"qrySumarcn",
     "select a.date, a.invno, a.grossamt, a.discamt, a.taxamt, a.netamt, a.cancelled, "
     "b.arpcode, b.arpname from arcn a left join ardata b on (a.arprecno=b.record) where "
     "(a.invno between :cTranno1 and :cTranno2) and (a.date between :dDate1 and :dDate2) "
     "order by a.invno"},
    {"qryArinvdet",
     "select a.*, b.glcode, b.glname from arinv2 a left join glac b on (a.glrecno=b.record) "
     "where a.tranrecno=:nTranrecno order by a.record"},
    {"qryGlac", "select * from glac order by glcode"},
    {"qrySumarinv",
     "select a.*, b.arpcode, b.arpname from arinv a left join ardata b on "
     "(a.arprecno=b.record) where (a.tranno between :cTranno1 and :cTranno2) and (a.date "
     "between :dDate1 and :dDate2) and a.batchno=:nBatchno order by a.tranno"},
    {"qryGlob",
     "select a.glcode, a.glname, a.gltype, b.glrecno, b.trandate, b.tranno, b.addref, "
     "b.record, b.debit, b.credit, b.debit-b.credit as amt, b.sdesc, b.desc, False as lNew "
     "from gledger b left join glac a on (b.glrecno=a.record) where b.ob order by a.glcode"},
    {"qryGltran",
     "select *, cast('' as char(10)) as glcode, cast('' as char(50)) as glname, False as "
     "changed, 0 as gltranrecno2, debit+taxdebit as tdebit, credit+taxcredit as tcredit from "
     "gltran2 where gltranrecno=:nGltranrecno"},
    {"qryGltranlst",
     "select a.*, b.desc, b.debit, b.credit, abs(b.taxdebit-b.taxcredit) as gstamt, "
     "if(b.debit>0.00,b.debit+b.taxdebit,0.00) as tdebit, "
     "if(b.credit>0.00,b.credit+b.taxdebit,0.00) as tcredit, b.dep4supply, b.impgoods, b.cga, "
     "b.ntadj, b.bdrlf, b.bdrcv, b.payos2cr, b.otinadj, b.oscrinvmt6, b.otoutadj, e.code as "
     "taxcode, e.desc as taxdesc, f.shortcode as srcdoc, c.name as username, d.glname, "
     "d.glcode, g.batchid, cast('' as char(30)) as asscode, cast('' as char(10)) as atrncode "
     "from gltran a left join gltran2 b on (a.record=b.gltranrecno) left join mnpsmain c on "
     "(a.userrecno=c.record) left join glac d on (b.glrecno=d.record) left join taxcode e on "
     "(b.taxrecno=e.record) left join gltype f on (a.trantype=f.typeno) left join batch g on "
     "(a.batchrecno=g.record) where (a.tranno between :cTranno1 and :cTranno2) and "
     "(a.trandate between :dDate1 and :dDate2) and (a.batchrecno=:nBatchrecno) order by "
     "a.tranno"},
    {"qryTb",
     "select glrecno, cast('' as char(10)) as glcode, cast('' as char(50)) as glname, cast('' "
     "as char(2)) as gltype, sum(debit-credit) as bal, 0.00 as debit, 0.00 as credit from "
     "gledger where trandate between :dDate1 and :dDate2 and glrecno in (select record from "
     "glac where glcode between :cCode1 and :cCode2) group by glrecno"},
    {"qryChartac",
     "select a.glcode, a.glname, a.gltype, a.fincategory, a.finorder, b.glcode as "
     "provdepncode, b.glname as provdepnname, c.glcode as grpcode, c.glname as grpname from "
     "glac a left join glac b on (a.fadepnrecno=b.record) left join glac c on "
     "(a.grprecno=c.record) where a.glcode between :cCode1 and :cCode2 order by a.glcode"},
    {"qryGlgr",
     "select b.glcode, b.glname, a.trandate, a.tranno, a.addref, a.desc, 'B' as sortorder, "
     "c.batchid as batchno, a.sdesc, a.debit, a.credit, a.debit-a.credit as dcamt from gledger "
     "a left join glac b on (a.glrecno=b.record) left join batch c on (a.batchrecno=c.record) "
     "where (b.glcode between :cCode1 and :cCode2) and (b.gltype between :cGltype1 and "
     ":cGltype2) and (a.trandate between :dDate1 and :dDate2) order by b.glcode, sortorder, "
     "a.trandate, a.tranno"},
    {"qryBspl", "select *, True as required from bspltemp where 1=2"},
    {"qryApdatahelp", "select record, arpcode, arpname from apdata order by arpcode"},
    {"qryApinvdet",
     "select a.*, b.code, b.name from apinv2 a left join stokdat b on (a.stkrecno=b.record) "
     "where a.salerecno=:nTranrecno order by a.record"},
    {"qryStokrctdet",
     "select a.*, a.qty as oldqty, b.code, b.name from stokrct2 a left join stokdat b on "
     "(a.stkrecno=b.record) where a.tranrecno=:nTranrecno order by a.record"},
    {"qryStkrctlst",
     "select a.date, a.tranno, a.addref, a.amt, a.desc, b.qty, b.unitamt, b.netamt, "
     "b.expdate, c.arpname, d.name from stokrct a left join stokrct2 b on "
     "(a.record=b.tranrecno) left join apdata c on (a.arprecno=c.record) left join stokdat d "
     "on (b.stkrecno=d.record) where (a.tranno between :cTranno1 and :cTranno2) and (a.date "
     "between :dDate1 and :dDate2)"},
    {"qryStokadjdet",
     "select a.record, a.tranrecno, a.stkrecno, a.qty, a.isbycust, a.istosupp, a.isissue, "
     "a.iswriteoff, a.qty as oldqty, a.expdate, a.isincqty, a.isdecqty, a.unitamt, a.netamt, "
     "b.code, b.name from stokadj2 a left join stokdat b on (a.stkrecno=b.record) where "
     "a.tranrecno=:nTranrecno order by a.record"},
    {"qryStkadjlst",
     "select a.*, b.*, c.code, c.name, c.ums from stokadj a left join stokadj2 b on "
     "(a.record=b.tranrecno) left join stokdat c on (b.stkrecno=c.record) where (a.tranno "
     "between :cTranno1 and :cTranno2) and (a.date between :dDate1 and :dDate2) and "
     "a.batchrecno=:nBatchrecno"},
    {"qrystkmv",
     "select a.ref, a.trandate, a.desc, a.qty, a.unitamt, a.netamt, a.isin, a.isreceipt, "
     "a.isbycust, a.istosupp, a.isissue, a.iswriteoff, a.isinv, b.code, b.name, b.ums, "
     "b.reorder, b.minimum, b.maximum, b.binno, a.sellprice, c.arpname as supp1, d.arpname as "
     "supp2, 'B' as sortorder, b.nonstock, b.barcode, b.packing, b.costmethod, 0.00 as runqty, "
     "0.00 as runcost, a.record from stokmove a left join stokdat b on (a.stkrecno=b.record) "
     "left join apdata c on (b.supp1recno=c.record) left join apdata d on "
     "(b.supp2recno=d.record) where (b.code between :cCode1 and :cCode2) and (a.trandate "
     "between :dDate1 and :dDate2) and not b.nonstock"},
    {"qryAsset", "select * from asset order by code"},
    {"qryAssetlst",
     "select a.*, a.pcost+a.addcost as tcost, a.dpnbf+a.dpncurr as tdepn, "
     "(a.pcost+a.addcost)-(a.dpnbf+a.dpncurr) as nbv, b.name as catname, "
     "a.nomonth-a.nomonthbf-a.nomonthcurr as nomonthbal from asset a left join assetcat b on "
     "(a.catrecno=b.record) where a.code between :cCode1 and :cCode2 and a.pdate between "
     ":dDate1 and :dDate2 order by b.name, a.code"},
    {"qryChildren", "select * from children where erecno=:nErecno order by chbdate"},
    {"qryLeaveemp",
     "select a.*, b.code, b.name from leaveemp a left join leave b on (a.leaverecno=b.record) "
     "where a.erecno=:nErecno order by b.code"},
    {"qryDstmt",
     "select a.*, a.debit+a.discamt as runbal, d.*, 'B' as sorder, e.name as spname from "
     "arledger a left join ardata d on (a.arprecno=d.record) left join sp e on "
     "(d.arpsprecno=e.record) where (d.arpcode between :cArpcode1 and :cArpcode2) and "
     "(a.trandate between :dDate1 and :dDate2)"},
    {"qryDageing",
     "select a.*, d.*, 'B' as sorder, 0.00 as days1, 0.00 as days2, 0.00 as days3, 0.00 as "
     "days4, 0.00 as days5, 0.00 as days6, 0.00 as month1, 0.00 as month2, 0.00 as month3, "
     "0.00 as month4, 0.00 as month5, 0.00 as month6, 0.00 as month7, 0.00 as month8, 0.00 as "
     "month9, 0.00 as month10, 0.00 as month11, 0.00 as month12, 0.00 as month13, 0.00 as "
     "month14, 0.00 as tamt, a.debit+a.discamt as nDebit, e.name as spname from arledger a "
     "left join ardata d on (a.arprecno=d.record) left join sp e on (d.arpsprecno=e.record) "
     "where (d.arpcode between :cArpcode1 and :cArpcode2) and (a.trandate between :dDate1 and "
     ":dDate2)"},
    {"qryBankrec",
     "select record, trandate, tranno, addref, coalesce(debit,0.00)-coalesce(credit,0.00) as "
     "amt, debit, credit, cleared, sdesc, cleardate, 'A' as grpbreak, tranrecno from gledger "
     "where glrecno=:nGlrecno and trandate between :dDate1 and :dDate2 order by trandate, "
     "tranno"},
    {"qryPbankrec",
     "select trandate, tranno, addref, coalesce(debit,0.00)-coalesce(credit,0.00) as amt, "
     "if(coalesce(debit,0.00)-coalesce(credit,0.00)<0.00,'A','B') as grpbreak, sdesc, False as "
     "lastrec from gledger where glrecno=:nGlrecno and trandate between :dDate1 and :dDate2 "
     "order by trandate, tranno"},
    {"qryWperiod",
     "select record, wrecno, stkrecno, coalesce(maxqty,0.00) as maxqty, "
     "coalesce(unitcost,0.00) as unitcost, enddate, remarks, False as error from wperiod where "
     "wrecno=:nWrecno"},
    {"qryWno", "select record, wno, witemname from warranty order by wno"},
    {"qryWlist",
     "select a.*, b.arpname, b.arpcode, c.code, c.name, d.maxqty, d.unitcost, "
     "d.maxqty*d.unitcost as totalcost, d.enddate as enddate2, d.remarks, e.code as stkcode2, "
     "e.name as stkname2 from warranty a left join ardata b on (a.arprecno=b.record) left join "
     "stokdat c on (a.stkrecno=c.record) left join wperiod d on (a.record=d.wrecno) left join "
     "stokdat e on (d.stkrecno=e.record) where (a.wno between :cWno1 and :cWno2) and (a.pdate "
     "between :dDate1 and :dDate2) order by a.wno"},
    {"qryWclist",
     "select a.*, b.arpname, c.name, 0.00 as maxqty, 0.00 as unitcost, cast('' as date) as "
     "enddate2, f.*, f.enddate as wcenddate, f.stkrecno as wcstkrecno, g.name as wcstkname, "
     "f.unitcost as wcunitcost, h.glname, f.locked as wclocked, i.invno, h.glcode, b.arpcode, "
     "c.code, 0.00 as tcost, 0.00 as billthisamt, f.record as wcrecno from warranty a left join "
     "ardata b on (a.arprecno=b.record) left join stokdat c on (a.stkrecno=c.record) left join "
     "wclaims f on (a.record=f.wrecno) left join stokdat g on (f.stkrecno=g.record) left join "
     "glac h on (f.glrecno=h.record) left join sales i on (f.invrecno=i.record) where (a.wno "
     "between :cWno1 and :cWno2) and (f.trandate between :dDate1 and :dDate2) order by a.wno, "
     "f.stkrecno, f.trandate"},
    {"qryWcinvlst",
     "select a.*, b.arpcode from wcbill a left join ardata b on (a.arprecno=b.record) where "
     "(a.invno between :cInvno1 and :cInvno2) and (a.date between :dDate1 and :dDate2) order "
     "by a.invno"},
    {"qryEmphelp", "select record, eno, ename from employee order by eno"},
    {"qryExlimit",
     "select a.*, b.eno, b.ename, c.glcode, c.glname, 0.00 as usedamt, 0.00 as balamt from "
     "exlimit a left join employee b on (a.emprecno=b.record) left join glac c on "
     "(a.glrecno=c.record) where b.eno between :cEno1 and :cEno2 order by b.ename, c.glname"},
    {"qryExclaim2", "select * from exclaim2 where exrecno=:nExrecno"},
    {"qryExverify",
     "select a.*, b.eno, b.ename, c.record as linerecno, c.amt as lineamt, c.verifiedrecno, "
     "c.approvedrecno from exclaim a left join employee b on (a.emprecno=b.record) left join "
     "exclaim2 c on (a.record=c.exrecno) where c.verifiedrecno between :nUserrecno1 and "
     ":nUserrecno2 order by a.trandate, a.tranno"},
    {"qryExclaimlst",
     "select a.*, b.*, b.trandate as btrandate, b.amt as bamt, c.eno, c.ename, d.glcode, "
     "d.glname, a.amt as hamt, a.trandate as htrandate, cast('' as date) as startdate, cast('' "
     "as date) as enddate, 0.00 as limit, h.glcode as payglcode, h.glname as payglname, i.code "
     "as taxcode, i.desc as taxdesc, e.name as verifyname, f.name as approvedname, g.tranno as "
     "epvtranno from exclaim a left join exclaim2 b on (a.record=b.exrecno) left join employee "
     "c on (a.emprecno=c.record) left join glac d on (b.glrecno=d.record) left join mnpsmain e "
     "on (b.verifiedrecno=e.record) left join mnpsmain f on (b.approvedrecno=f.record) left "
     "join gltran g on (a.gltranrecno=g.record) left join glac h on (a.payglrecno=h.record) "
     "left join taxcode i on (b.taxrecno=i.record) where c.eno between :cEno1 and :cEno2 and "
     "a.trandate between :dDate1 and :dDate2 order by a.tranno"},
    {"qryExpay",
     "select a.*, b.*, b.amt as bamt, b.record as brecno, 0 as tranrecno, True as canpay, "
     "b.trandate as btrandate, b.amt as amt2pay from exclaim a left join exclaim2 b on "
     "(a.record=b.exrecno) where b.approvedrecno>0 and coalesce(b.epvrecno,0)<=0 order by "
     "a.emprecno"},
    {"qryExpaylst",
     "select a.*, b.desc as bdesc, b.debit, b.credit, c.name as username, d.glname, d.glcode "
     "from expay a left join expay2 b on (a.record=b.gltranrecno) left join mnpsmain c on "
     "(a.userrecno=c.record) left join glac d on (b.glrecno=d.record) where (a.tranno between "
     ":cTranno1 and :cTranno2) and (a.trandate between :dDate1 and :dDate2)"},
    {"qryPvr",
     "select a.trandate, a.tranno, a.addref, a.payee, a.desc, a.amt, c.glcode, c.glname, "
     "b.debit, b.credit, b.taxdebit, e.code as taxcode, b.isdebit, cast('' as char(20)) as "
     "invref, cast('' as date) as invdate, 0.00 as invamt, 0.00 as amtapplied, False as "
     "debtor, cast('' as char(200)) as amtinwords, a.record, cast('' as char(50)) as arpname, "
     "cast('' as char(50)) as arpadd1, cast('' as char(50)) as arpadd2, cast('' as char(50)) "
     "as arpadd3, a.amt as payamt from gltran a left join gltran2 b on "
     "(a.record=b.gltranrecno) left join glac c on (b.glrecno=c.record) left join taxcode e on "
     "(b.taxrecno=e.record) where (a.tranno between :cTranno1 and :cTranno2) and (a.trandate "
     "between :dDate1 and :dDate2) and a.trantype=:cTrantype and a.batchrecno=:nBatchrecno "
     "order by a.tranno"},
    {"qryExcgl",
     "select b.glcode, b.glname, b.gltype from exlimit a left join glac b on "
     "(a.glrecno=b.record) where a.emprecno=:nEmprecno"},
    {"qryPaymapdet", "select *, 0 as ncount from paymap2 where maprecno=:nMaprecno"},
    {"qryIdcode", "select * from idcode order by code"},
    {"qryGlacsum",
     "select c.glcode as grpcode, c.glname as grpname, b.glcode, b.glname, b.gltype, "
     "sum(a.debit-a.credit) as nBalance from gledger a left join glac b on (a.glrecno=b.record) "
     "left join glac c on (b.grprecno=c.record) where (c.glcode between :cGrpcode1 and "
     ":cGrpcode2) and (a.trandate<=:dDate) group by grpcode, b.glcode order by grpcode, "
     "b.glcode"},
    {"qryGlgrphlp",
     "select record, glcode, glname from glac where record in (select grprecno from glac) "
     "order by glcode"},
    {"qryDracsum",
     "select b.arpcode, b.arpname, sum(a.debit) as nBalance from arledger a left join ardata b "
     "on (a.arprecno=b.record) where (b.arpcode between :cCode1 and :cCode2) and "
     "(a.trandate<=:dDate) group by b.arpcode order by b.arpcode"},
    {"qryTemp", ""},
    {"qrySumglb",
     "select a.batchid, a.description, a.startdate, a.enddate, a.locked, a.recurring, b.name "
     "as username, coalesce(sum(c.amt),0.00) as tamt, coalesce(count(c.record), 0) as tcount, "
     "coalesce(c.printed,False) as printed from batch a left join mnpsmain b on "
     "(a.userrecno=b.record) left join gltran c on (a.record=c.batchrecno) where "
     "a.module=:cModule group by a.batchid order by a.batchid"},
    {"qryArpgldr",
     "select a.*, b.arpcode, b.arpname from arpgl a left join ardata b on "
     "(a.arprecno=b.record) where a.gltranrecno=:nTranrecno and a.debtor"},
    {"qryArpglcr",
     "select a.*, b.arpcode, b.arpname from arpgl a left join apdata b on "
     "(a.arprecno=b.record) where a.gltranrecno=:nTranrecno and not a.debtor"},
    {"qryGrprep",
     "select cast('' as char(10)) as grpcode, cast('' as char(50)) as grpname, cast('' as "
     "char(10)) as glcode, cast('' as char(50)) as glname, b.gltype, sum(a.debit-a.credit) as "
     "bal, a.glrecno, b.grprecno from gledger a left join glac b on (a.glrecno=b.record) where "
     "a.trandate between :dDate1 and :dDate2 and a.glrecno in (select record from glac where "
     "glcode between :cCode1 and :cCode2 and grprecno>0) group by a.glrecno"},
    // One row per asset category; a disposed asset brings no cost, its depreciation shows as
    // disposed.
    {"qryCostdepn",
     "select b.code as catcode, b.name as catname, sum(if(a.disposed, 0.00, a.pcost+a.addcost)) "
     "as tcost, sum(a.dpnbf) as dpnbf, sum(a.dpncurr) as dpncurr, sum(if(a.disposed, "
     "a.dpnbf+a.dpncurr, 0.00)) as dpndisposed, sum(if(a.disposed, 0.00, a.dpnbf+a.dpncurr)) as "
     "dpncf, sum(if(a.disposed, 0.00, a.pcost+a.addcost-a.dpnbf-a.dpncurr)) as nbv from asset a "
     "left join assetcat b on (a.catrecno=b.record) where b.code between :cCode1 and :cCode2 "
     "group by catcode order by catname"},
    // One row per disposed asset name within its category.
    {"qryGainloss",
     "select b.code as catcode, b.name as catname, a.sname as assetname, sum(a.pcost) as pcost, "
     "sum(a.addcost) as addcost, sum(a.pcost+a.addcost) as dispcost, sum(a.dpnbf+a.dpncurr) as "
     "dpndisposed, sum(a.pcost+a.addcost-a.dpnbf-a.dpncurr) as dispnbv, sum(a.sold) as sold, "
     "sum(a.sold-(a.pcost+a.addcost-a.dpnbf-a.dpncurr)) as gainloss from asset a left join "
     "assetcat b on (a.catrecno=b.record) where a.disposed and a.code between :cCode1 and "
     ":cCode2 and a.solddate between :dDate1 and :dDate2 group by catcode, assetname order by "
     "catname, assetname"},
    {"qryAssetcat", "select * from assetcat order by code"},
    {"qryOutdrinv",
     "select b.arpcode, b.arpname, a.invref, min(a.trandate) as trandate, 0 as daysold, "
     "sum(a.debit) as nBalance from arledger a left join ardata b on (a.arprecno=b.record) "
     "where (b.arpcode between :cCode1 and :cCode2) and (a.trandate<=:dDate) group by "
     "b.arpcode, a.invref order by b.arpcode, a.invref"},
    {"qryValerror", "select * from valerror order by trantype, ref"},
    {"qryTaxanly", "select * from taxanly order by code"},
    {"qryTaxcode", "select * from taxcode order by code"},
    {"qryRctsupp",
     "select c.arpcode, c.arpname, a.date, a.invno, d.code, d.name, b.qty, b.unitp, "
     "b.grossamt, b.cdiscamt, b.taxamt, b.total, b.grossamt-b.cdiscamt as grossdisc from apinv "
     "a left join apinv2 b on (a.record=b.salerecno) left join apdata c on "
     "(a.arprecno=c.record) left join stokdat d on (b.stkrecno=d.record) where c.arpcode "
     "between :cArpcode1 and :cArpcode2 and a.date between :dDate1 and :dDate2 and not "
     "d.nonstock order by c.arpcode, a.date"},
    {"qryModule",
     "select modtype, module, moddesc, web, False as allow from mdaccess order by modtype, "
     "module"},
    {"qryUsername", "select name, modules from mnpsmain order by name"},
    {"qrySelebatch",
     "select * from batch where module=:cModule and left(batchid,2)<>'!!' and not hide order "
     "by batchid"},
    {"qryGltbrow", "select * from gltran where batchrecno=:nBatchrecno order by trandate, tranno"},
    {"qryArpgl",
     "select if(a.debtor,b.arpcode,c.arpcode) as arpcode, if(a.debtor,b.arpname,c.arpname) "
     "as arpname, a.invref, a.debtor, a.amt from arpgl a left join ardata b on "
     "(a.arprecno=b.record) left join apdata c on (a.arprecno=c.record) where "
     "a.gltranrecno=:nGltranrecno"},
    {"qryDetsales",
     "select a.record, a.date, a.invno, a.payref, a.othrref, a.remarks, a.cashsale, a.attn, "
     "d.arpcode, d.arpname, h.shipcode, h.shipdesc, a.pono, a.qtno, e.name as paytypename, "
     "f.name as spname, g.name as areaname, a.grossamt, "
     "if(a.discprct>0.00,a.cdiscamt,a.discamt) as hdiscamt, a.cancelled, a.taxamt, l.realname "
     "as signame, a.discprct as hdiscprct, a.netamt, a.invprinted, a.doprinted, a.locked, "
     "k.name as username, b.record as detrecord, c.glcode, c.glname, i.code as stkcode, i.name "
     "as stkname, b.maindesc, b.adddesc, b.qty, b.unitp, b.grossamt as bgrossamt, b.invno as "
     "dinvno, b.invdate as dinvdate, b.remarks as dremarks, b.discprct as bdiscprct, "
     "if(b.discprct>0.00,b.cdiscamt,b.discamt) as bdiscamt, b.taxamt as btaxamt, "
     "b.total-b.taxamt as bgrosswogst, b.total as btotal, j.code as taxcode, a.roundamt from "
     "sales a left join salesdet b on (a.record=b.salerecno) left join glac c on "
     "(b.glrecno=c.record) left join ardata d on (a.arprecno=d.record) left join paytype e on "
     "(a.payrecno=e.record) left join sp f on (a.sprecno=f.record) left join area g on "
     "(a.arearecno=g.record) left join arship h on (a.shiprecno=h.record) left join stokdat i "
     "on (b.stkrecno=i.record) left join taxcode j on (b.taxrecno=j.record) left join mnpsmain "
     "k on (a.userrecno=k.record) left join mnpsmain l on (a.siguserrecno=l.record) where "
     "(a.invno between :cInvno1 and :cInvno2) and (a.date between :dDate1 and :dDate2) and "
     "a.batchrecno=:nBatchrecno"},
    {"qryArcninv", "select * from arcninv where salerecno=:nSalerecno"},
    {"qryStexpiry",
     "select b.code, b.name, b.ums, a.expdate, a.qty, a.ref, a.trandate from stokmove a left "
     "join stokdat b on (a.stkrecno=b.record) where a.expdate is not null order by a.expdate, "
     "b.code"},
    {"qryBdinvno",
     "select invref, min(trandate) as invdate, sum(debit) as nBalance from arledger where "
     "arprecno=:nArprecno group by invref order by invref"},
    {"qrySumacq",
     "select cast('A' as char(1)) as sortorder, code, \"desc\", cast(0.00 as decimal(14,2)) as tranamt, "
     "cast(0.00 as decimal(14,2)) as taxamt, claimable, rate from taxcode where left(type,1)='P' order by code"},
    {"qryWorkcdn",
     "select a.invno as invoice, a.date as invdate, sum(if(b.taxrecno>0 or "
     "a.htaxamt>0.00,b.total-b.taxamt,0.00)) as dcnamt, a.netamt as cnamt, a.arprecno, "
     "c.arpcode, c.arpname, b.invno as invref, b.invdate as invdateref, 0.00 as invamt, 0.00 "
     "as gstpaid, 'arcn' as codetype, cast('' as date) as taxperiod1, cast('' as date) as "
     "taxperiod2, a.taxamt+a.htaxamt as gstclaim, a.taxamt as dtaxamt, a.htaxamt from arcn a "
     "left join arcn2 b on (a.record=b.salerecno) left join ardata c on (a.arprecno=c.record) "
     "where a.date between :dDate1 and :dDate2 and not a.cancelled group by a.invno order by "
     "invoice"},
    {"qryWorkbd",
     "select a.*, b.arpcode, b.arpname, c.code as taxcode, c.desc as taxdesc from bdebts a "
     "left join ardata b on (a.arprecno=b.record) left join taxcode c on (a.taxrecno=c.record) "
     "where a.taxperiodclaim1 between :dDate11 and :dDate12 order by a.claim, "
     "a.taxperiodclaim1"},
    // The transaction columns are filled by the working sheets' run.
    {"qryWork",
     "select a.code, a.desc, a.claimable, a.type, a.grp, a.sortorder, b.record as taxrecno, "
     "b.code as taxcode, cast('' as char(15)) as transrce, cast('' as char(15)) as tranref, "
     "cast('' as char(50)) as trandesc, cast('' as date) as trandate, cast(0.00 as "
     "decimal(14,2)) as tranamt, cast(0.00 as decimal(14,2)) as gstamt, cast('' as char(6)) as "
     "batchno from taxanly a join taxcode b on (b.anlyrecno=a.record) where a.code "
     "between :cCode1 and :cCode2 and a.reptype='OT' order by a.sortorder, a.code"},
    {"qryGaf", "select 0 as lncnt, cast('' as char(160)) as line from prefer where record=-1"},
    {"qryRemind",
     "select b.name as catname, a.record, a.desc, a.expdate, a.grace, a.retain, a.amt, "
     "a.userrecno, a.foruserlist, a.isdemo, a.dodemo, c.realname as createdby from remind a "
     "left join rmdcat b on (a.grprecno=b.record) left join mnpsmain c on "
     "(a.userrecno=c.record) where pos(' '+:cUserrecno, ' '+a.foruserlist)>0 or "
     "a.foruserlist='all' "
     "order by a.retain, a.expdate"},
    {"qryLbl",
     "select arpcode, arpname, arpadd1, arpadd2, arpadd3, arpcp from ardata where arpcode "
     "between :cCode1 and :cCode2 order by arpname"},
    {"qryFastpay", "select arpcode, arpname, 0.00 as days2pay from ardata where record=-1"},
    // The debtors that want reminder letters, with the columns of the letter run's query
    // (which replaces this text); the overdue amount exists only in that run.
    {"qryRmd",
     "select record as arprecno, 0.00 as odamt, arpcode, arpname, arpadd1, arpadd2, arpadd3, "
     "arpcp, arpcredit, arpterms, arptel1, arpsp from ardata where arpcode between :cCode1 and "
     ":cCode2 and arprmd order by arpcode"},
    {"qryPvr2",
     "select a.trandate, a.tranno, a.addref, a.payee, a.desc, a.amt, c.glcode, c.glname, "
     "b.debit, b.credit, b.taxdebit, e.code as taxcode, b.isdebit, cast('' as char(20)) as "
     "invref, cast('' as date) as invdate, 0.00 as invamt, 0.00 as amtapplied, False as "
     "debtor, cast('' as char(200)) as amtinwords, a.record, cast('' as char(50)) as arpname, "
     "cast('' as char(50)) as arpadd1, cast('' as char(50)) as arpadd2, cast('' as char(50)) "
     "as arpadd3, a.amt as payamt from gltran a left join gltran2 b on "
     "(a.record=b.gltranrecno) left join glac c on (b.glrecno=c.record) left join taxcode e on "
     "(b.taxrecno=e.record) where (a.tranno between :cTranno1 and :cTranno2) and (a.trandate "
     "between :dDate1 and :dDate2) and a.trantype=:cTrantype and a.batchrecno=:nBatchrecno "
     "order by a.tranno"},
    {"qryCwbank", "select * from cwchq where cwbankrecno=:nCwbankrecno order by chequeno"},
    {"qryCwchq",
     "select c.batchid, a.record, a.trandate, a.tranno, a.desc, a.addref, b.glrecno, b.credit, "
     "if(a.payee<>'',a.payee,if(d.debtor,e.arpname,f.arpname)) as payee, False as printchq, "
     "cast('' as char(100)) as amtinwords1, cast('' as char(100)) as amtinwords2, False as "
     "manual, cast('' as char(80)) as payee1, cast('' as char(80)) as payee2, a.trandate as "
     "chqdate, a.batchrecno, 0 as cwbankrecno from gltran a left join gltran2 b on "
     "(a.record=b.gltranrecno) left join batch c on (a.batchrecno=c.record) left join arpgl d "
     "on (a.record=d.gltranrecno) left join ardata e on (d.arprecno=e.record) left join apdata "
     "f on (d.arprecno=f.record) where a.prnchq and a.addref='' and b.credit>0.00 and "
     "b.glrecno=:nGlrecno order by a.trandate, a.tranno"},
    {"qryChqlst",
     "select chequeno from cwchq where cwbankrecno=:nCwbankrecno and chequeno>=:cChequeno and "
     "not used order by chequeno"},
    {"qryCwpaylst",
     "select a.*, b.bankname, b.bankacno from cwlog a left join cwbank b on "
     "(a.cwbankrecno=b.record) where (a.cwbankrecno between :nCwbankrecno1 and "
     ":nCwbankrecno2) and (a.chqdate between :dDate1 and :dDate2) order by a.chqdate, a.chqno"},
    {"qrySelemanchq",
     "select * from cwlog where cwbankrecno=:nCwbankrecno and manual order by chqdate, chqno"},
    {"qryChqpay",
     "select a.*, b.bankname from cwlog a left join cwbank b on (a.cwbankrecno=b.record) where "
     "(a.chqno between :cCode1 and :cCode2) and (a.chqdate between :dDate1 and :dDate2) order "
     "by a.chqno"},
    {"qryAllochq",
     "select a.chequeno, a.used, c.glcode as bankcode, b.bankname, d.chqdate, d.payee, d.credit from "
     "cwchq a left join cwbank b on (a.cwbankrecno=b.record) left join glac c on (b.glrecno=c.record) "
     "left join cwlog d on (a.cwlogrecno=d.record) where c.glcode between :cCode1 and :cCode2 and not "
     "a.used order by c.glcode, a.chequeno"},
    {"qryImpgi", "select * from impgi order by date"},
    // The list of items to invoice; its delivery note and the list with recurring items
    // change the last filter.
    {"qryItem2inv",
     "select a.*, b.arpcode, b.arpname, b.arpadd1, b.arpadd2, b.arpadd3, b.arpcp, c.code, "
     "c.name, c.ums, d.glcode, d.glname, e.code as taxcode, e.desc as taxdesc, "
     "a.discamt+a.cdiscamt as tdiscamt from item2inv a left join ardata b on "
     "(a.arprecno=b.record) left join stokdat c on (a.stkrecno=c.record) left join glac d on "
     "(a.glrecno=d.record) left join taxcode e on (a.taxrecno=e.record) where a.date between "
     ":dDate1 and :dDate2 and b.arpcode between :cArpcode1 and :cArpcode2 and "
     "a.recurring=False order by b.arpname, a.date"},
    {"qryTrend",
     "select glcode, glname, fincategory, 0.00 as glcurr0, 0.00 as glcurr1, 0.00 as glcurr2, "
     "0.00 as glcurr3, 0.00 as glcurr4, 0.00 as glcurr5, 0.00 as glcurr6, 0.00 as glcurr7, "
     "0.00 as glcurr8, 0.00 as glcurr9, 0.00 as glcurr10, 0.00 as glcurr11, 0.00 as glcurr12, "
     "0.00 as glcurr13, 0.00 as glcurr14, 0.00 as glcurr15, 0.00 as glcurr16, 0.00 as "
     "glcurr17, 0.00 as glcurr18, 0.00 as glcurr19, 0.00 as glcurr20, 0.00 as glcurr21, 0.00 "
     "as glcurr22, 0.00 as glcurr23, 0.00 as glcurr24 from glac where glcode between :cCode1 "
     "and :cCode2 order by glcode"},
    {"qryFormat", "select * from glformat where record=:nRecord"},
    {"qryFinstmt", "select * from finstmt where glformrecno=:nRecord order by record"},
    {"qryBudget", "select *, 0.00 as amtone, 0.00 as amtvar from glac where glcode=:cGlcode"},
    {"qryEmp",
     "select a.eno, a.ename, a.eadd1, a.eadd2, a.eadd3, a.esex, b.name as erace, a.eraceother, a.emstat, "
     "a.ehsetel, a.ehphone, a.eoldicno, a.enewicno, a.ebdate, a.ejoin, a.eleft, a.eposition, a.ebankcode, "
     "a.ebankno, a.epassport, a.enonresid, a.ecountrycode, c.name as countryname from employee a left join "
     "race b on (a.erace=b.code) left join country c on (a.ecountrycode=c.code) where a.eno between :cEno1 "
     "and :cEno2 order by a.eno"},
    {"qryExanly",
     "select d.eno as col2, d.ename as col1, a.trandate, a.amt, c.glcode as col4, c.glname as "
     "col3, b.tranno from exclaim2 a left join exclaim b on (a.exrecno=b.record) left join glac "
     "c on (a.glrecno=c.record) left join employee d on (b.emprecno=d.record) where d.eno "
     "between :cEno1 and :cEno2 and a.trandate between :dDate1 and :dDate2 order by col1, "
     "col3, a.trandate"},
    {"qryAsstran", "select record, tranno, trandate, trantype from gltran order by tranno"},
    {"qryAsscat",
     "select a.*, b.glcode as depncode, b.glname as depndesc, c.glcode as provcode, c.glname "
     "as provdesc, d.glcode as asscode, d.glname as assdesc from assetcat a left join glac b on "
     "(a.depnrecno=b.record) left join glac c on (a.dprovrecno=c.record) left join glac d on "
     "(a.assetrecno=d.record) where a.code between :cCode1 and  :cCode2 order by a.code"},
    {"qryWarexp",
     "select code, sname, pdate, invoice, serialno, pfrom, pcost, location, warranty from asset "
     "where warranty between :dDate1 and :dDate2 order by code"},
    {"qryAsslbl",
     "select b.name as catname, a.code, a.sname from asset a left join assetcat b on "
     "(a.catrecno=b.record) where a.code between :cCode1 and :cCode2 order by a.code"},
    {"qryAssdepn",
     "select c.name as catname, b.code, b.sname, a.trandate, abs(a.debit) as debit, a.tranno "
     "from aledger a left join asset b on (a.farecno=b.record) left join assetcat c on "
     "(b.catrecno=c.record) left join atrntype d on (a.fatrnrecno=d.record) where b.code "
     "between :cCode1 and :cCode2 and a.trandate between :dDate1 and :dDate2 and "
     "d.code=:cAtrncode order by c.name, b.code, a.trandate"},
    {"qry12ass",
     "select b.code as catcode, b.name as catname, a.code, a.sname, a.pdate, a.sold, "
     "a.solddate, a.disposed, a.pcost, a.addcost, a.pcost+a.addcost as costttl, a.dpnbf, "
     "a.dpncurr, 0.00 as dpn1, b.depnrate, a.record, 0.00 as dpn2, 0.00 as dpn3, 0.00 as dpn4, "
     "0.00 as dpn5, 0.00 as dpn6, 0.00 as dpn7, 0.00 as dpn8, 0.00 as dpn9, 0.00 as dpn10, "
     "0.00 as dpn11, 0.00 as dpn12, 0.00 as dpnytd, 0.00 as dpnttl, 0.00 as nbv from asset a "
     "left join assetcat b on (a.catrecno=b.record) where a.code between :cCode1 and :cCode2"},
    {"qryAtrail",
     "select a.*, b.realname from userlog a left join mnpsmain b on (a.userrecno=b.record) where "
     "(b.realname between :cUsername1 and :cUsername2) and (cast(a.datetime as varchar(19)) between "
     ":cDate1 and :cDate2) and (a.action between :cAction1 and :cAction2) and a.remarks like :cRemarks "
     "order by b.realname, a.datetime",
     "cRemarks=%"},
    {"qrySuppexp",
     "select record, left(type,1) as type, suppexporder, code, rate, gst03mapexp, gst03maptax, "
     "cast('' as date) as date1, cast('' as date) as date2, cast(0.00 as decimal(12,2)) as "
     "amt1, cast(0.00 as decimal(12,2)) as amt2, cast(0.00 as decimal(12,2)) as amt3, "
     "cast(0.00 as decimal(12,2)) as amt4, cast(0.00 as decimal(12,2)) as amt5, cast(0.00 as "
     "decimal(12,2)) as amt6, cast(0.00 as decimal(12,2)) as amt7, cast(0.00 as decimal(12,2)) "
     "as amt8, cast(0.00 as decimal(12,2)) as amt9, cast(0.00 as decimal(12,2)) as amt10, "
     "cast(0.00 as decimal(12,2)) as amt11, cast(0.00 as decimal(12,2)) as amt12, cast(0.00 as "
     "decimal(12,2)) as amt13, cast(0.00 as decimal(12,2)) as txamt1, cast(0.00 as "
     "decimal(12,2)) as txamt2, cast(0.00 as decimal(12,2)) as txamt3, cast(0.00 as "
     "decimal(12,2)) as txamt4, cast(0.00 as decimal(12,2)) as txamt5, cast(0.00 as "
     "decimal(12,2)) as txamt6, cast(0.00 as decimal(12,2)) as txamt7, cast(0.00 as "
     "decimal(12,2)) as txamt8, cast(0.00 as decimal(12,2)) as txamt9, cast(0.00 as "
     "decimal(12,2)) as txamt10, cast(0.00 as decimal(12,2)) as txamt11, cast(0.00 as "
     "decimal(12,2)) as txamt12, cast(0.00 as decimal(12,2)) as txamt13 from taxcode order by "
     "type, suppexporder"},
    {"qrySuppexp2",
     "select cast('' as date) as date1, cast('' as date) as date2, cast(0.00 as decimal(12,2)) "
     "as amt11, cast(0.00 as decimal(12,2)) as amt12, cast(0.00 as decimal(12,2)) as amt13, "
     "cast(0.00 as decimal(12,2)) as amt14, cast(0.00 as decimal(12,2)) as amt15, cast(0.00 as "
     "decimal(12,2)) as amt16, cast(0.00 as decimal(12,2)) as amt17, cast(0.00 as "
     "decimal(12,2)) as amt18, cast(0.00 as decimal(12,2)) as amt19, cast(0.00 as "
     "decimal(12,2)) as amt110, cast(0.00 as decimal(12,2)) as amt111, cast(0.00 as "
     "decimal(12,2)) as amt112, cast(0.00 as decimal(12,2)) as amt113, cast(0.00 as "
     "decimal(12,2)) as amt21, cast(0.00 as decimal(12,2)) as amt22, cast(0.00 as "
     "decimal(12,2)) as amt23, cast(0.00 as decimal(12,2)) as amt24, cast(0.00 as "
     "decimal(12,2)) as amt25, cast(0.00 as decimal(12,2)) as amt26, cast(0.00 as "
     "decimal(12,2)) as amt27, cast(0.00 as decimal(12,2)) as amt28, cast(0.00 as "
     "decimal(12,2)) as amt29, cast(0.00 as decimal(12,2)) as amt210, cast(0.00 as "
     "decimal(12,2)) as amt211, cast(0.00 as decimal(12,2)) as amt212, cast(0.00 as "
     "decimal(12,2)) as amt213, cast(0.00 as decimal(12,2)) as amt31, cast(0.00 as "
     "decimal(12,2)) as amt32, cast(0.00 as decimal(12,2)) as amt33, cast(0.00 as "
     "decimal(12,2)) as amt34, cast(0.00 as decimal(12,2)) as amt35, cast(0.00 as "
     "decimal(12,2)) as amt36, cast(0.00 as decimal(12,2)) as amt37, cast(0.00 as "
     "decimal(12,2)) as amt38, cast(0.00 as decimal(12,2)) as amt39, cast(0.00 as "
     "decimal(12,2)) as amt310, cast(0.00 as decimal(12,2)) as amt311, cast(0.00 as "
     "decimal(12,2)) as amt312, cast(0.00 as decimal(12,2)) as amt313, cast(0.00 as "
     "decimal(12,2)) as txn43 from taxcode where 1=2"},
    {"qryAnadj",
     "select a.date, a.invno, c.name as stkname, b.total-b.taxamt as invamt, b.taxamt, 0.00 as "
     "irr, 0.00 as itcclaimed, 'TX-RE' as taxcode from apinv a left join apinv2 b on "
     "(a.record=b.salerecno) left join stokdat c on (b.stkrecno=c.record) where "
     "b.taxrecno=:nTaxrecno and a.date between :dDate1 and :dDate2 order by a.date, a.invno"},
    // The GST-03 working rows: the return's lines month by month (amt1 to amt12) and for the
    // whole period (amt13); the return's run fills them.
    {"qryGst03",
     "select cast(0 as integer) as lineno, cast('' as char(5)) as item, cast('' as char(30)) as details, "
     "cast(0.00 as decimal(12,2)) as amt1, cast(0.00 as decimal(12,2)) as amt2, cast(0.00 as decimal(12,2)) as "
     "amt3, cast(0.00 as decimal(12,2)) as amt4, cast(0.00 as decimal(12,2)) as amt5, cast(0.00 as "
     "decimal(12,2)) as amt6, cast(0.00 as decimal(12,2)) as amt7, cast(0.00 as decimal(12,2)) as amt8, "
     "cast(0.00 as decimal(12,2)) as amt9, cast(0.00 as decimal(12,2)) as amt10, cast(0.00 as decimal(12,2)) as "
     "amt11, cast(0.00 as decimal(12,2)) as amt12, cast(0.00 as decimal(12,2)) as amt13 from taxcode where 1=2"},
    {"qryCgacalc",
     "select a.*, b.code, b.sname, c.assettype from cgacalc a left join asset b on "
     "(a.assrecno=b.record) left join assetcat c on (b.catrecno=c.record) where "
     "a.assrecno=:nAssrecno order by a.assrecno, a.interval"},
    {"qryCgasum",
     "select distinct a.assrecno, b.code, b.sname from cgacalc a left join asset b on "
     "(a.assrecno=b.record) order by b.code, b.sname"},
    {"qryCga",
     "select a.*, b.code, b.sname, c.assettype from cgacalc a left join asset b on "
     "(a.assrecno=b.record) left join assetcat c on (b.catrecno=c.record) where b.code between "
     ":cCode1 and :cCode2 order by b.code, a.interval"},
    // The self-billed invoice print query: creditors with a self-billing approval only.
    {"qrySbi",
     "select a.invno, a.othrref, a.date, a.pono, d.arpsbappno, d.arpgstno, d.arpcode, "
     "d.arpname, d.arpadd1, d.arpadd2, d.arpadd3, d.arptel1, d.arpfax, d.arpterms, d.arphp, "
     "'1' as detorder, b.record as detrecord, d.arpcp, a.grossamt, a.cdiscamt as hdiscamt, "
     "a.taxamt as htaxamt, a.discprct as hdiscprct, a.netamt, a.remarks, a.invprinted, "
     "a.doprinted, a.locked, b.adddesc, c.code, c.name, c.ums, b.qty, b.unitp, b.taxamt as "
     "btaxamt, b.cdiscamt as bdiscamt, b.discprct as bdiscprct, b.total, a.cancelled, "
     "b.grossamt as bgrossamt, b.maindesc, c.nonstock, e.rate as btaxrate, "
     "b.grossamt-b.cdiscamt as bgrossamtdisc, cast('' as char(300)) as amtinwords from apinv a "
     "left join apinv2 b on (a.record=b.salerecno) left join stokdat c on (b.stkrecno=c.record) "
     "left join apdata d on (a.arprecno=d.record) left join taxcode e on (b.taxrecno=e.record) "
     "where a.invno between :cInvno1 and :cInvno2 and not a.cancelled and d.arpsbappno<>''"},
    {"qryGstsum", "select * from gstsum where record=-1"},
    // The tax codes of a side (the first letter of the type); the transaction columns are
    // filled by the listings' run.
    {"qryPurlist",
     "select record as taxrecno, code, desc, suppexporder, cast('' as char(15)) as transrce, "
     "cast('' as char(15)) as tranref, cast('' as char(50)) as trandesc, cast('' as char(50)) "
     "as glcodedesc, cast('' as date) as trandate, cast(0.00 as decimal(14,2)) as tranamt, "
     "cast(0.00 as decimal(14,2)) as gstamt, cast('' as char(6)) as batchno from taxcode where "
     "code between :cCode1 and :cCode2 and left(type,1)=:cType order by suppexporder, code"},
    {"qryGstvstat",
     "select arpcode, arpname, arpbrnno, arpgstdate, arpgstno, arptel1 from ardata where "
     "arpcode between :cArpcode1 and :cArpcode2 and arpgstdate<>null order by arpgstdate"},
    // The GST-03 summary row: the 25 fields of the upload line (c15, c17, c19, c21 and c23
    // the industry codes) and the output-tax shares; the return's run fills them.
    {"qryGst03ret",
     "select 0.00 as c1, 0.00 as c2, 0.00 as c3, 0.00 as c4, 0 as c5, 0.00 as c6, 0.00 as c7, "
     "0.00 as c8, 0.00 as c9, 0.00 as c10, 0.00 as c11, 0.00 as c12, 0.00 as c13, 0.00 as "
     "c14, cast('' as char(10)) as c15, 0.00 as c16, cast('' as char(10)) as c17, 0.00 as "
     "c18, cast('' as char(10)) as c19, 0.00 as c20, cast('' as char(10)) as c21, 0.00 as "
     "c22, cast('' as char(10)) as c23, 0.00 as c24, 0.00 as c25, 0.00 as prct1, 0.00 as "
     "prct2, 0.00 as prct3, 0.00 as prct4, 0.00 as prct5, 0.00 as prct6 from prefer"},
    {"qryStkv",
     "select code, name, ums, 0.00 as bfqty, 0.00 as bfcost, 0.00 as inqty, 0.00 as incost, "
     "0.00 as outqty, 0.00 as outcost, 0.00 as cfqty, 0.00 as cfcost from stokdat where not "
     "nonstock order by code"},
    {"qryAllowedusers", "select record, realname from mnpsmain order by realname"},
    {"qryGltranb", "select * from gltran where batchrecno=:nBatchrecno order by trandate, tranno"},
    {"qryTransrch",
     "select a.record, a.invno, a.date, b.batchid from sales a left join batch b on "
     "(a.batchrecno=b.record)"},
    {"qryGltrantax",
     "select c.glcode, c.glname, a.trandate, a.tranno, a.addref, a.sdesc as desc, d.batchid, "
     "a.debit, a.credit, e.code as taxcode from gledger a left join glac c on "
     "(a.glrecno=c.record) left join batch d on (a.batchrecno=d.record) left join taxcode e on "
     "(a.taxrecno=e.record) where (c.glcode between :cCode1 and :cCode2) and (a.trandate "
     "between :dDate1 and :dDate2) and a.taxrecno>0 and a.trantype='GLTRAN'"},
    {"qryApob",
     "select a.arpcode, a.arpname, b.record, b.arprecno, b.invref, b.trandate, b.ref, "
     "b.ckoref, b.debit, b.taxdebit, False as lNew from apdata a join apledger b on "
     "(a.record=b.arprecno) where b.ob order by a.arpcode, b.trandate, b.invref"},
    {"qryDrilldown",
     "select * from gledger where glrecno=:nRecord and trandate between :dDate1 and :dDate2 "
     "order by trandate"},
    {"qryDrillglac", "select record, glcode, glname, gltype from glac order by glcode"},
    {"qryDdar",
     "select * from arledger where arprecno=:nRecord and trandate between :dDate1 and :dDate2 "
     "order by trandate"},
    {"qryDdap",
     "select * from apledger where arprecno=:nRecord and trandate between :dDate1 and :dDate2 "
     "order by trandate"},
    {"qryDdst",
     "select * from stokmove where stkrecno=:nRecord and trandate between :dDate1 and :dDate2 "
     "order by trandate"},
    {"qrySabydrstk",
     "select c.arpcode, c.arpname, a.date, a.invno, d.code, d.name, b.qty, b.unitp, "
     "b.grossamt, if(b.discamt>0.00,b.discamt,b.cdiscamt) as discamt, cast(a.date as "
     "char(10))+a.invno as grpbreak, 1 as sortorder, b.total-b.taxamt as amtwotax from sales a "
     "left join salesdet b on (a.record=b.salerecno) left join ardata c on "
     "(a.arprecno=c.record) left join stokdat d on (b.stkrecno=d.record) where pos(c.arpcode, "
     ":cArpcode)>0 and a.date between :dDate1 and :dDate2"},
    {"qryCsnstat",
     "select c.arpcode, c.arpname, a.date, a.invno, a.invno as docno, d.code, b.maindesc, "
     "b.qty as qtydlv, cast(0.00 as decimal(12,2)) as qtysold, cast(0.00 as decimal(12,2)) as "
     "qtyretn, 'A' as sortorder from consign a left join consign2 b on (a.record=b.salerecno) "
     "left join ardata c on (a.arprecno=c.record) left join stokdat d on (b.stkrecno=d.record) "
     "where not a.cancelled and c.arpcode between :cArpcode1 and :cArpcode2 and d.code between "
     ":cCode1 and :cCode2"},
    {"qryCsncsr",
     "select a.date, a.tranno, b.maindesc, b.qty, b.invno, c.arpcode, c.arpname, c.arpadd1, "
     "c.arpadd2, c.arpadd3, c.arpcp, c.arptel1, c.arptel2, d.code, e.tranno as csnno, d.ums "
     "from csncsal a left join csncsal2 b on (a.record=b.salerecno) left join apdata c on "
     "(a.arprecno=c.record) left join stokdat d on (b.stkrecno=d.record) left join csncrct e "
     "on (b.csnrecno=e.record) where a.tranno between :cInvno1 and :cInvno2 order by a.tranno, "
     "csnno, d.code"},
    {"qryUserlist",
     "select record, realname from mnpsmain where record<>:nUserrecno order by realname"},
    {"qryBarcode",
     "select code, name, ums, barcode, baseprice from stokdat where code between :cCode1 and "
     ":cCode2 and left(code,1)<>'!' order by code"},
    {"qrySrchbcode",
     "select record, code, name, barcode from stokdat where barcode=:cBarcode order by code"},
    {"qryMSIChelp", TB_HELP("indcode")},
    {"qryProfit",
     "select a.date, a.invno, a.invno as grpbreak, c.arpcode, coalesce(a.csarpname,c.arpname) as arpname, "
     "d.code, b.maindesc, b.qty, b.record, b.unitp, b.cdiscamt, b.total-b.taxamt as amtexgst, cast(0.00 as "
     "decimal(12,2)) as smunitcost, cast(0.00 as decimal(12,2)) as smtcost, cast(0.00 as decimal(12,2)) as "
     "smgpamt, cast(0.00 as decimal(12,2)) as smgpprct from sales a left join salesdet b on "
     "(a.record=b.salerecno) left join ardata c on (a.arprecno=c.record) left join stokdat d on "
     "(b.stkrecno=d.record) where a.invno between :cinvno1 and :cInvno2 order by a.invno, d.code"},
    {"qryPayhist",
     "select a.trandate, a.ref, -a.debit as debit, a.invref, a.trandate as invdate, 0 as age, "
     "b.arpcode, b.arpname, b.arpadd1, b.arpadd2, b.arpadd3, a.arprecno, False as aged from "
     "arledger a left join ardata b on (a.arprecno=b.record) left join gltran c on "
     "(a.tranrecno=c.record) left join gltype d on (c.trantype=d.typeno) where b.arpcode "
     "between :cArpcode1 and :cArpcode2 and a.trandate between :dDate1 and :dDate2 and "
     "debit<0.00 and trantype='GLTRAN' and d.srcdoc='RT'"},
};

#undef TB_HELP

}  // namespace

// Hands out a view of the array without copying; kReport has static storage, so the span stays
// valid. Its length comes from the array, so a new row needs no count to be updated. The position
// of a row becomes the index in TQueryModule::Queries, so inserting one in the middle shifts the
// indexes of those after it. A registered row's name must differ from other registered names by
// more than case, or building the module raises std::logic_error.
std::span<const TQueryDef> ReportQueryDefs() { return kReport; }

}  // namespace tb
