/*
 * Builds the JavaScript rule that picks a page's login form and pins the document it was found in.
 * The rule text only defines variables and functions; library() places it after the page-watch and
 * page-walk pieces and before the typing piece, so one snippet carries every helper it calls.
 * Inside the rule, findLogin gathers candidates around each usable password field, discards
 * sign-up and multi-password groups, scores the rest on their words and places, and falls back to
 * a user-name-only first step. pinDocument and pinned tie later writes to the document that was
 * checked.
 */
#include "LoginFormScript.h"

#include "PageWalkScript.h"
#include "PageWatchScript.h"
#include "TypingScript.h"

namespace LoginFormScript {

namespace {

// Candidate scopes come from scopeOf: a field's own form, else the nearest ancestor holding a
// submit-like control and, for a password, a user-name candidate before it. Each scope is judged
// once through the shared seen list, so a form with a password and a user field is not offered
// again as a first step. signUp rejects a scope when new-password is asked for or its button words
// say sign up, unless they also say log in; the heading, labels and form action are checked only
// after that.
QByteArray rule()
{
    // Score example: a form with id login-form, a Sign in button and a Log in heading gets +2, +2
    // and +1, so 5; current-password adds 1; inside a header or nav it loses 2. Negative scores
    // drop out. Ties go to prominence, the area share minus the horizontal offset: a 400x300 form
    // in a 1000x800 viewport, centred, scores 0.15, and the same form 250px off centre scores
    // -0.1. actionOf reads the form's action through the prototype getter, so a control named
    // action cannot stand in for it, and a javascript: action becomes the page address.
    return QByteArrayLiteral(R"JS(
var LOGIN=/log\s*-?\s*[io]n\b|sign\s*-?\s*[io]n\b|logon|anmelden|einloggen|connexion|se connecter|iniciar sesi|inloggen|accedi|authenticat/i;
var AVOID=/regist|sign\s*-?\s*up|create\s*(an?\s*|your\s*)?account|\bjoin\b|newsletter|subscri|search|reset|forgot|recover/i;
var NEXT=/\bnext\b|continue|weiter|suivant|siguiente/i;
var SKIP=/search|query|\bq\b|captcha|one-time|\botp\b|\bcode\b|coupon|promo|voucher|postal|\bzip|postcode|gift/i;
var USERISH=/user|login|log\s*in|e-?mail|account|ident|member|customer|benutzer|utilisateur|usuario/i;
// Words of a form that makes an account rather than opening one.
var SIGNUP=/\btrial\b|\bstart|\bcreate\b|\bjoin\b|get\s*started|regist|sign\s*-?\s*up/i;
var SIGNUP_ACTION=/regist|sign-?up|join|trial|create/i;
var NEWSLETTER=/newsletter|subscri|\bupdates\b|\boffers?\b|\bguide\b/i;
var HEADINGS='h1,h2,h3,h4,h5,legend,[role=heading]';
function own(e){return low([attr(e,'id'),attr(e,'class'),attr(e,'name'),attr(e,'action'),attr(e,'aria-label')].join(' '));}
function fieldText(i){return low([attr(i,'name'),attr(i,'id'),attr(i,'class'),attr(i,'placeholder'),attr(i,'aria-label'),attr(i,'autocomplete')].join(' '));}
function labelOf(b){return low(b.tagName==='INPUT'?[b.value,attr(b,'aria-label'),attr(b,'alt')].join(' ')
  :[b.textContent,attr(b,'aria-label'),attr(b,'title'),attr(b,'value')].join(' '));}
function inputs(scope){return elementsIn(scope,'input');}
function passwords(scope){return inputs(scope).filter(function(i){return type(i)==='password'&&usable(i);});}
function says(b){var t=labelOf(b);return LOGIN.test(t)||NEXT.test(t);}
// A submit control: a button or input, or a link or box with a button's
// role or class whose words say sign in, log in, continue or next.
function submitLike(b,evenDisabled){
  if(b.disabled&&!evenDisabled) return false;
  var ok;
  if(b.tagName==='BUTTON'){var k=low(attr(b,'type')||'submit');ok=k==='submit'||(k!=='reset'&&says(b));}
  else if(b.tagName==='INPUT'){var t=type(b);ok=t==='submit'||t==='image'||(t==='button'&&says(b));}
  else ok=(attr(b,'role')==='button'||/\bbtn\b|button/i.test(attr(b,'class')))&&(b.textContent||'').length<=40
    &&says(b)&&!b.querySelector('input,button,select,textarea');
  return ok&&shown(b);
}
var CONTROLS='button,input[type=submit],input[type=image],input[type=button],[role=button],a,div,span';
// Of nested matches (a link holding a span of the same words), the outermost.
function outermost(found){return found.filter(function(b){
  return !found.some(function(o){return o!==b&&within(b,o);});});}
function buttons(scope,evenDisabled){return outermost(elementsIn(scope,CONTROLS).filter(function(b){
  return submitLike(b,evenDisabled);}));}
function userCandidates(scope){return inputs(scope).filter(function(i){
  var t=type(i);return (t==='text'||t==='email'||t==='tel')&&usable(i)&&!SKIP.test(fieldText(i));});}
function namedUser(i){return /\b(username|email)\b/.test(low(attr(i,'autocomplete')));}
// The user-name field of a login: autocomplete="username"/"email" wins,
// else the nearest candidate before the password field.
function userFor(scope,pw){
  var c=userCandidates(scope),named=c.filter(namedUser);
  if(named.length) return named[0];
  c=c.filter(function(i){return before(i,pw);});
  return c.length?c[c.length-1]:null;
}
// Inputs outside any form: the nearest container holding a button and,
// for a password field, a user-name field before it.
function container(field){
  var first=null;
  for(var a=up(field);a&&a!==document.documentElement;a=up(a)){
    if(!buttons(a,true).length) continue;
    if(!first) first=a;
    if(type(field)!=='password'||userCandidates(a).some(function(i){return before(i,field);})) return a;
  }
  return first||document.body;
}
function scopeOf(field){return field.form||container(field);}
function inMenu(scope){return !!closest(scope,'header,nav,[role=banner],[role=navigation],[class*=dropdown],[class*=popover]');}
function text(e){return e.textContent||'';}
// Its heading: one inside it, else the last one before it in its section.
function headingOf(scope){
  var h=elementsIn(scope,HEADINGS);
  if(h.length) return low(h.map(text).join(' '));
  for(var a=up(scope),n=0;a&&n<3;a=up(a),n++){
    var p=elementsIn(a,HEADINGS).filter(function(x){return before(x,scope);});
    if(p.length) return low(text(p[p.length-1]));
  }
  return '';
}
function labelsIn(scope){return low(elementsIn(scope,'label').map(text).join(' '));}
function buttonWords(scope){return buttons(scope,true).map(labelOf).join(' ');}
function isForm(scope){return scope.tagName==='FORM';}
// One password field that makes an account: a trial, a sign-up.
function signUp(scope,pw){
  if(/new-password/.test(low(attr(pw,'autocomplete')))) return true;
  var b=buttonWords(scope);
  if(SIGNUP.test(b)) return true;
  if(LOGIN.test(b)) return false;
  return SIGNUP.test(headingOf(scope)+' '+labelsIn(scope))||(isForm(scope)&&SIGNUP_ACTION.test(attr(scope,'action')));
}
// An e-mail box that collects addresses for mail, not for a login.
function mailingList(scope){
  return !!closest(scope,'footer,[role=contentinfo]')
    ||NEWSLETTER.test([buttonWords(scope),headingOf(scope),labelsIn(scope),own(scope)].join(' '));
}
// A person's eye: a bigger form nearer the middle of the page wins ties.
function prominence(scope){
  var r=scope.getBoundingClientRect?scope.getBoundingClientRect():{width:0,height:0,left:0,top:0};
  var dx=Math.abs(r.left+r.width/2-innerWidth/2)/Math.max(innerWidth,1);
  return Math.min(r.width*r.height/(innerWidth*innerHeight||1),1)-dx;
}
function score(scope,pw){
  var s=0,o=own(scope),b=buttonWords(scope);
  if(LOGIN.test(o)) s+=2;
  if(AVOID.test(o)) s-=3;
  if(LOGIN.test(b)) s+=2;
  if(AVOID.test(b)) s-=1;
  if(LOGIN.test(headingOf(scope))) s+=1;
  if(pw&&/new-password/.test(low(attr(pw,'autocomplete')))) s-=2;
  if(pw&&/current-password/.test(low(attr(pw,'autocomplete')))) s+=1;
  if(inMenu(scope)) s-=2;
  return s;
}
function better(a,b){return !b||a.score>b.score||(a.score===b.score&&prominence(a.scope)>prominence(b.scope));}
// The first step of a two-step login: a form asking for a user name and
// nothing else, with sign-in words of its own (button or heading).
function firstStep(u,seen){
  if(!(namedUser(u)||type(u)==='email'||USERISH.test(fieldText(u)))) return null;
  var scope=scopeOf(u);
  if(seen.indexOf(scope)>=0||inMenu(scope)) return null;
  seen.push(scope);
  var fields=elementsIn(scope,'input,textarea,select').filter(function(i){
    var t=type(i);return usable(i)&&!/^(hidden|submit|button|image|reset|checkbox|radio)$/.test(t);});
  if(fields.length!==1||mailingList(scope)) return null;
  if(!LOGIN.test(buttonWords(scope)+' '+headingOf(scope))) return null;
  var c={kind:'user',scope:scope,user:u,pw:null,score:score(scope,null)};
  return c.score<0?null:c;
}
function findLogin(){
  var best=null,menu=null,seen=[];
  passwords(document).forEach(function(pw){
    var scope=scopeOf(pw);
    if(seen.indexOf(scope)>=0) return;
    seen.push(scope);
    // Two or three password fields together: a sign-up or change-password form.
    if(passwords(scope).length>1||signUp(scope,pw)) return;
    var c={kind:'login',scope:scope,pw:pw,score:score(scope,pw)};
    if(c.score<0) return;
    if(!inMenu(scope)&&better(c,best)) best=c;
    if(inMenu(scope)&&better(c,menu)) menu=c;
  });
  if(best){best.user=userFor(best.scope,best.pw);return best;}
  if(menu) menu.user=userFor(menu.scope,menu.pw);
  // No password field outside the header's menu: a first step, if any.
  var step=null;
  userCandidates(document).forEach(function(u){
    var c=firstStep(u,seen);
    if(c&&better(c,step)) step=c;
  });
  return step||menu;
}
// The page's own way to the login: the one control that says sign in or
// log in, when there is exactly one; its link target, if it is a link.
function signInControl(){
  var found=outermost(elementsIn(document,'a,button,[role=button],input[type=button],input[type=submit]')
    .filter(function(b){var t=labelOf(b).trim();return t.length<=30&&LOGIN.test(t)&&!b.disabled&&shown(b);}));
  return found.length===1?found[0]:null;
}
function lastField(l){return !l.user?l.pw:!l.pw?l.user:before(l.user,l.pw)?l.pw:l.user;}
// The first submit control after the filled fields, enabled or not yet.
function submitControl(scope,last){
  var b=buttons(scope,true).filter(function(x){return !last||before(last,x);});
  return b[0]||null;
}
function actionOf(scope,last){
  if(!isForm(scope)) return location.href;
  var b=submitControl(scope,last);
  var a=b&&b.hasAttribute&&b.hasAttribute('formaction')?b.formAction
    :Object.getOwnPropertyDescriptor(HTMLFormElement.prototype,'action').get.call(scope);
  return /^javascript:/i.test(a)?location.href:a;
}
function pinDocument(){
  if(!window.__larkspenPin) window.__larkspenPin=list(crypto.getRandomValues(new Uint32Array(4)))
    .map(function(n){return n.toString(16);}).join('-');
  return {token:window.__larkspenPin,origin:location.origin,href:location.href};
}
function pinned(token,origin){return !!token&&window.__larkspenPin===token&&location.origin===origin;}
)JS");
}

} // namespace

// The complete script that the find, fill and send snippets start with.
QByteArray library()
{
    // The rule calls walk helpers (elementsIn, before, within, up, shown, usable, low, attr, type,
    // list) from PageWalkScript's piece, so the rule cannot run on its own; all four pieces share
    // one function body.
    return PageWatchScript::library() + PageWalkScript::library() + rule() + TypingScript::library();
}

} // namespace LoginFormScript
