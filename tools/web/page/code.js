// The class code page: an address from the class card carries the code in its fragment
// (#code=...), which the browser never sends; it is put in the field, and taken off the
// address so it stays in no bookmark or history entry. The child presses Play.
const field = document.getElementById('code');
const given = new URLSearchParams(window.location.hash.slice(1)).get('code');
if (given) {
  if (field && !field.value) field.value = given.slice(0, field.maxLength > 0 ? field.maxLength : 20);
  window.history.replaceState(null, '', window.location.pathname + window.location.search);
  const play = document.querySelector('button[type=submit]');
  if (play) play.focus();
} else if (field && field.value) {
  // A wrong code comes back in the field: the caret goes to its end, to mend it there.
  field.setSelectionRange(field.value.length, field.value.length);
}
