;;;; parser.lsp -- turn a line typed by the player into a command
;;;;
;;;; A command is a list of lower-case words, verb first:
;;;;   "Take the brass lantern"  =>  ("take" "brass" "lantern")
;;;;   "n"                       =>  ("go" "north")

(defparameter *noise-words* '("the" "a" "an" "at" "to" "with" "some")
  "Words dropped before a command is looked at.")

(defparameter *abbreviations*
  '(("l" . "look") ("x" . "examine") ("get" . "take") ("i" . "inventory")
    ("n" . "north") ("s" . "south") ("e" . "east") ("w" . "west")
    ("q" . "quit") ("?" . "help")))

(defun blank-char-p (char)
  (member char '(#\Space #\Tab #\Newline)))

(defun split-words (text &optional (start 0))
  "Split TEXT at blanks into a list of lower-case words."
  (let* ((begin (position-if-not #'blank-char-p text :start start))
         (end (and begin (position-if #'blank-char-p text :start begin))))
    (if (null begin)
        '()
        (cons (string-downcase (subseq text begin end))
              (if end (split-words text end) '())))))

(defun expand-abbreviation (word)
  "Map a short form such as \"n\" or \"x\" to the full word."
  (let ((entry (assoc word *abbreviations* :test #'string=)))
    (if entry (cdr entry) word)))

;; Only PARSE-COMMAND below needs this.
(defun strip-noise (words)
  "WORDS without the entries of *NOISE-WORDS*."
  (remove-if (lambda (word) (member word *noise-words* :test #'string=))
             words))

(defun direction-p (word)
  (member word '("north" "south" "east" "west") :test #'string=))

(defun parse-command (line)
  "Return the command for LINE (a list of words, verb first), or NIL
when LINE holds nothing but blanks and noise words."
  (let ((words (mapcar #'expand-abbreviation
                       (strip-noise (split-words line)))))
    (debug-trace "parse-command: ~S => ~S" line words)
    (cond ((null words) nil)
          ((direction-p (first words))
           (list "go" (first words)))
          (t words))))

(defun find-object-named (words)
  "The object whose label contains every word of WORDS, or NIL.
For example (\"iron\" \"key\") and (\"key\") both give KEY."
  (when words
    (first (find-if (lambda (entry)
                      (every (lambda (word) (search word (second entry)))
                             words))
                    *objects*))))
